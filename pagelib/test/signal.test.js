'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, nextTurn } = require('../test-support/page.js');

const FLUSH_START = 'Zarvel.commandQueueFlushing = true;\nZarvel.getAndClearQueuedCommands()';
const FLUSH_END = 'Zarvel.commandQueueFlushing = false;';

test('an idle page signals each command with a new zar navigation of one hidden iframe', async () => {
    const page = loadPage();
    assert.equal(page.document.iframes().length, 0, 'no frame before the first need');
    page.run("Zarvel.exec(null, null, 'S', 'a', []);");
    await nextTurn();
    page.run("Zarvel.exec(null, null, 'S', 'b', []);");
    assert.deepEqual(page.document.navigations, ['zar://ready/1', 'zar://ready/2']);
    const frames = page.document.iframes();
    assert.equal(frames.length, 1);
    assert.equal(frames[0].style.display, 'none');
});

test('commands queued in one turn share one signal', async () => {
    const page = loadPage();
    page.run("for (var i = 0; i < 5; i++) Zarvel.exec(null, null, 'S', 'a', [i]);");
    assert.equal(page.document.navigations.length, 1);
    assert.equal(JSON.parse(page.run('Zarvel.getAndClearQueuedCommands()')).length, 5);
    await nextTurn();
    page.run("Zarvel.exec(null, null, 'S', 'a', []);");
    assert.equal(page.document.navigations.length, 2, 'the next turn signals again');
});

test('no signal while the native side is flushing; the running flush fetches the command', async () => {
    const page = loadPage();
    page.run("Zarvel.exec(null, null, 'S', 'first', []);");
    assert.equal(page.document.navigations.length, 1);
    await nextTurn();
    assert.equal(JSON.parse(page.run(FLUSH_START)).length, 1);
    // A page timer between two passes of the flush.
    page.run("Zarvel.exec(null, null, 'S', 'second', []);");
    assert.equal(page.document.navigations.length, 1);
    const next = JSON.parse(page.run('Zarvel.getAndClearQueuedCommands()'));
    assert.equal(JSON.parse(next[0]).methodName, 'second');
    page.run(FLUSH_END);
    await nextTurn();
    page.run("Zarvel.exec(null, null, 'S', 'third', []);");
    assert.equal(page.document.navigations.length, 2, 'signals resume once the flag is cleared');
});

test('a command queued by a callback inside a flush is fetched by the same flush without a signal', async () => {
    const page = loadPage();
    page.run("Zarvel.exec(function () { Zarvel.exec(null, null, 'S', 'followUp', []); }, null, 'S', 'start', []);");
    await nextTurn();
    const [text] = JSON.parse(page.run(FLUSH_START));
    const id = JSON.parse(text).arguments[0];
    // The answer and the next fetch travel in one evaluation.
    const pass = page.run(`Zarvel.callbackSuccess('${id}',{"status":1,"message":null,"keepCallback":false});\n` +
        'Zarvel.getAndClearQueuedCommands()');
    assert.equal(JSON.parse(JSON.parse(pass)[0]).methodName, 'followUp');
    assert.equal(page.run('Zarvel.getAndClearQueuedCommands()'), '[]');
    assert.equal(page.document.navigations.length, 1);
});

test('a page that removes the signal frame still reaches the native side', async () => {
    const page = loadPage();
    page.run("Zarvel.exec(null, null, 'S', 'a', []);");
    const [frame] = page.document.iframes();
    frame.parentNode.removeChild(frame);
    await nextTurn();
    page.run("Zarvel.exec(null, null, 'S', 'b', []);");
    assert.deepEqual(page.document.navigations, ['zar://ready/1', 'zar://ready/2']);
    assert.equal(page.document.iframes().length, 1);
});
