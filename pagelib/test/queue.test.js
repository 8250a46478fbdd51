'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../test-support/page.js');

// The native side's fetch, parsed here so that values compare in this realm.
function fetchQueue(page) {
    const text = page.run('Zarvel.getAndClearQueuedCommands()');
    assert.equal(typeof text, 'string');
    const texts = JSON.parse(text);
    texts.forEach((t) => assert.equal(typeof t, 'string', 'each queued command is a JSON text'));
    return texts;
}

test('a command is queued as the JSON text of className, methodName, arguments and options', () => {
    const cases = [
        { name: 'arguments and options', args: [1, 0], options: { create: true }, expectedArgs: [1, 0], expectedOptions: { create: true } },
        { name: 'options left out become null', args: ['a'], options: undefined, expectedArgs: ['a'], expectedOptions: null },
        { name: 'explicit null options stay null', args: [], options: null, expectedArgs: [], expectedOptions: null },
        { name: 'missing args become an empty list', args: undefined, options: {}, expectedArgs: [], expectedOptions: {} },
        { name: 'nested arrays stay nested', args: [[1, 2], { k: [3] }], options: null, expectedArgs: [[1, 2], { k: [3] }], expectedOptions: null },
    ];
    for (const c of cases) {
        const page = loadPage();
        page.window.testArgs = c.args;
        page.window.testOptions = c.options;
        const id = page.run("Zarvel.exec(null, null, 'com.zarvel.file', 'requestFileSystem', testArgs, testOptions)");
        const [text] = fetchQueue(page);
        assert.equal(text, JSON.stringify({
            className: 'com.zarvel.file',
            methodName: 'requestFileSystem',
            arguments: [id, ...c.expectedArgs],
            options: c.expectedOptions,
        }), c.name);
    }
});

test('commands are fetched in the order they were queued', () => {
    const page = loadPage();
    page.run("Zarvel.exec(null, null, 'S', 'first', [1]);");
    page.run("Zarvel.exec(null, null, 'S', 'second', [2]);");
    page.run("Zarvel.exec(null, null, 'T', 'third', [3]);");
    const commands = fetchQueue(page).map((t) => JSON.parse(t));
    assert.deepEqual(commands.map((c) => [c.className, c.methodName, c.arguments[1]]),
        [['S', 'first', 1], ['S', 'second', 2], ['T', 'third', 3]]);
});

test('fetching empties the queue and an empty queue is exactly "[]"', () => {
    const page = loadPage();
    assert.equal(page.run('Zarvel.getAndClearQueuedCommands()'), '[]');
    page.run("Zarvel.exec(null, null, 'S', 'a', []);");
    assert.equal(fetchQueue(page).length, 1);
    assert.equal(page.run('Zarvel.getAndClearQueuedCommands()'), '[]');
});

test('callback ids are unique and safe inside the single quotes of the answer script', () => {
    const page = loadPage();
    const services = ["it's", 'a\\b', 'line\u2028sep', '</script>', 'x1', 'x', 'com.zarvel.file'];
    const ids = [];
    for (let i = 0; i < 12; i += 1)
        ids.push(page.Zarvel.exec(null, null, services[i % services.length], 'a', []));
    ids.forEach((id) => assert.match(id, /^[A-Za-z0-9.\-_]+$/));
    assert.equal(new Set(ids).size, ids.length);
    const queued = fetchQueue(page).map((t) => JSON.parse(t).arguments[0]);
    assert.deepEqual(queued, ids, 'element 0 of the arguments is the callback id');
});

test('an id from a hostile service name still reaches its callback through the native answer script', () => {
    const page = loadPage();
    page.run("var got; Zarvel.exec(function (m) { got = m; }, null, \"it's\\\\odd\", 'a', []);");
    const id = JSON.parse(fetchQueue(page)[0]).arguments[0];
    page.run(`Zarvel.callbackSuccess('${id}',{"status":1,"message":"OK","keepCallback":false});`);
    assert.equal(page.run('got'), 'OK');
});

test('bad calls throw and queue nothing', () => {
    const cases = [
        ["Zarvel.exec(null, null, '', 'a', [])", 'empty service'],
        ["Zarvel.exec(null, null, 'S', '', [])", 'empty action'],
        ["Zarvel.exec(null, null, 'S', 'a', 'not a list')", 'args not an array'],
        ["var loop = {}; loop.self = loop; Zarvel.exec(function () {}, null, 'S', 'a', [loop])", 'args that cannot be written'],
    ];
    for (const [script, name] of cases) {
        const page = loadPage();
        assert.throws(() => page.run(script), { name: /TypeError/ }, name);
        assert.equal(page.run('Zarvel.getAndClearQueuedCommands()'), '[]', name);
        assert.deepEqual(page.document.navigations, [], name);
    }
});
