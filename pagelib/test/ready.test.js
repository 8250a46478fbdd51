'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, nextTurn, fetched, answer } = require('../test-support/page.js');

const PAGE_LOAD = 'DeviceInfo = {"platform":"sim","zar":"1.4.1"};';

async function readyPage() {
    const page = loadPage();
    page.run(`var calls = [];
        function record(name) { return function (e) { calls.push([name, e.type, e.target === document]); }; }`);
    page.run(PAGE_LOAD);
    await nextTurn();
    return page;
}

test('a deviceready listener added after the event fired is called once, asynchronously', async () => {
    const page = await readyPage();
    page.run("var late = record('late'); document.addEventListener('deviceready', late);");
    page.run("document.addEventListener('deviceready', late);");
    assert.equal(page.run('calls.length'), 0, 'not inside addEventListener');
    await nextTurn();
    await nextTurn();
    assert.equal(page.run('JSON.stringify(calls)'), JSON.stringify([['late', 'deviceready', true]]));
});

test('a late listener removed before its turn is not called; other events are untouched', async () => {
    const page = await readyPage();
    page.run(`var gone = record('gone');
        document.addEventListener('deviceready', gone);
        document.removeEventListener('deviceready', gone);
        document.addEventListener('deviceready', { handleEvent: record('object') });
        document.addEventListener('pause', record('pause'));`);
    await nextTurn();
    assert.equal(page.run('JSON.stringify(calls)'), JSON.stringify([['object', 'deviceready', true]]));
    page.run("Zarvel.fireDocumentEvent('pause');");
    assert.equal(page.run('calls.length'), 2);
});

test('listeners added before the event are called by the event alone', async () => {
    const page = loadPage();
    page.run("var n = 0; document.addEventListener('deviceready', function () { n += 1; });");
    page.run(PAGE_LOAD);
    await nextTurn();
    await nextTurn();
    assert.equal(page.run('n'), 1);
});

test('Zarvel.ready resolves with DeviceInfo at the moment of deviceready, also when awaited late', async () => {
    const page = loadPage();
    page.run(`var order = [];
        Zarvel.ready.then(function (info) { order.push('ready:' + info.platform); });
        document.addEventListener('deviceready', function () { order.push('deviceready'); });`);
    await nextTurn();
    assert.equal(page.run('order.length'), 0, 'pending until the native side is ready');
    page.run(PAGE_LOAD);
    await nextTurn();
    page.run("Zarvel.ready.then(function () { order.push('late'); });");
    await nextTurn();
    assert.equal(page.run('JSON.stringify(order)'), JSON.stringify(['deviceready', 'ready:sim', 'late']));
});

test('Zarvel.promised keeps the callback form and answers a Promise without callbacks', async () => {
    const page = loadPage();
    page.run(`function ask(success, fail) {
            return Zarvel.promised(success, fail, function (ok, ko) {
                return Zarvel.exec(ok, ko, 'com.zarvel.test', 'ask', []);
            });
        }
        var got = [];
        var id = ask(function (m) { got.push('callback:' + m); });
        var asked = ask();
        asked.then(function (m) { got.push('resolved:' + m); });
        var refused = ask(null, undefined);
        refused.catch(function (m) { got.push('rejected:' + m); });`);
    assert.match(page.run('id'), /^com\.zarvel\.test_\d+$/, 'the callback form answers what it did');
    assert.equal(page.run('asked instanceof Promise'), true);
    const ids = fetched(page).map((command) => command.arguments[0]);
    page.run(answer(ids[0], 'a'));
    page.run(answer(ids[1], 'b'));
    page.run(answer(ids[2], 'c', { success: false }));
    await nextTurn();
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(got)')), ['callback:a', 'resolved:b', 'rejected:c']);
});
