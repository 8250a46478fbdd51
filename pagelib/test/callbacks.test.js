'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../test-support/page.js');

// Registers success/fail recorders for one command and answers the callback id it carries.
function call(page) {
    page.run(`var calls = [];
        Zarvel.exec(function (m) { calls.push(['success', JSON.stringify(m)]); },
                    function (m) { calls.push(['fail', JSON.stringify(m)]); }, 'S', 'a', []);`);
    return JSON.parse(JSON.parse(page.run('Zarvel.getAndClearQueuedCommands()'))[0]).arguments[0];
}
const calls = (page) => JSON.parse(page.run('JSON.stringify(calls)'));
const answer = (dispatcher, id, message, keep) =>
    `Zarvel.${dispatcher}('${id}',{"status":1,"message":${JSON.stringify(message)},"keepCallback":${keep}});`;

test('each dispatcher hands the message to its own callback', () => {
    const cases = [
        { dispatcher: 'callbackSuccess', message: { code: 5 }, expected: 'success' },
        { dispatcher: 'callbackError', message: 5, expected: 'fail' },
        { dispatcher: 'callbackSuccess', message: null, expected: 'success' },
    ];
    for (const c of cases) {
        const page = loadPage();
        const id = call(page);
        page.run(answer(c.dispatcher, id, c.message, false));
        assert.deepEqual(calls(page), [[c.expected, JSON.stringify(c.message)]], c.dispatcher);
    }
});

test('keepCallback true keeps the registration, anything else removes it', () => {
    const cases = [
        { keep: 'true', secondDelivered: true },
        { keep: 'false', secondDelivered: false },
        { keep: '"true"', secondDelivered: false },
    ];
    for (const c of cases) {
        const page = loadPage();
        const id = call(page);
        page.run(answer('callbackSuccess', id, 1, c.keep));
        page.run(answer('callbackError', id, 2, 'false'));
        page.run(answer('callbackSuccess', id, 3, 'false'));
        const expected = c.secondDelivered ? [['success', '1'], ['fail', '2']] : [['success', '1']];
        assert.deepEqual(calls(page), expected, `keepCallback ${c.keep}`);
    }
});

test('the cast form of the answer script reaches the callback with the converted message', () => {
    const page = loadPage();
    const id = call(page);
    page.run('window.castDouble = function (r) { r.message = r.message * 2; return r; };');
    page.run(`var temp = castDouble({"status":1,"message":21,"keepCallback":false});\nZarvel.callbackSuccess('${id}',temp);`);
    assert.deepEqual(calls(page), [['success', '42']]);
});

test('a callback that throws is reported and does not break later callbacks', () => {
    const page = loadPage();
    page.run("Zarvel.exec(function () { throw new Error('app bug'); }, null, 'S', 'a', []);");
    const [bad] = JSON.parse(page.run('Zarvel.getAndClearQueuedCommands()')).map((t) => JSON.parse(t).arguments[0]);
    const good = call(page);
    page.run(answer('callbackSuccess', bad, 0, 'true'));
    page.run(answer('callbackSuccess', good, 7, 'false'));
    assert.deepEqual(calls(page), [['success', '7']]);
    assert.equal(page.errors.length, 1);
    assert.match(String(page.errors[0][1]), /app bug/);
    page.run(answer('callbackSuccess', bad, 0, 'false'));
    assert.equal(page.errors.length, 2, 'kept registration is still called');
});

test('unknown ids and commands without callbacks are ignored', () => {
    const page = loadPage();
    page.run("Zarvel.exec(null, null, 'S', 'a', []);");
    const silent = JSON.parse(JSON.parse(page.run('Zarvel.getAndClearQueuedCommands()'))[0]).arguments[0];
    for (const id of [silent, 'nobody_1', 'toString', '__proto__', 'constructor'])
        assert.doesNotThrow(() => page.run(answer('callbackSuccess', id, 1, 'false')), id);
    assert.doesNotThrow(() => page.run("Zarvel.callbackError('nobody_2');"), 'no result object');
    assert.deepEqual(page.errors, []);
});

test('only the callback that was given is called', () => {
    const page = loadPage();
    page.run("var got = []; Zarvel.exec(null, function (m) { got.push(m); }, 'S', 'a', []);");
    const id = JSON.parse(JSON.parse(page.run('Zarvel.getAndClearQueuedCommands()'))[0]).arguments[0];
    page.run(answer('callbackSuccess', id, 1, 'true'));
    page.run(answer('callbackError', id, 2, 'false'));
    assert.equal(page.run('JSON.stringify(got)'), '[2]');
    assert.deepEqual(page.errors, []);
});
