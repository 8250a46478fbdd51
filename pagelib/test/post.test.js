'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, nextTurn } = require('../test-support/page.js');

// A page whose shell offers the post path. Each post is recorded with the functions that settle its reply.
function postPage() {
    const page = loadPage();
    const posts = [];
    page.window.webkit = {
        messageHandlers: {
            zarvelBridge: {
                postMessage(text) {
                    // One text: the page token, then one command text a line.
                    assert.equal(typeof text, 'string');
                    const [page, ...commands] = text.split('\n');
                    const message = { page, commands: commands.map((line) => JSON.parse(line)) };
                    return new Promise((resolve, reject) => posts.push({ message, resolve, reject }));
                },
            },
        },
    };
    page.run('var heard = [];');
    return { page, posts };
}

// Queues a call whose callbacks note what they heard in `heard`.
function call(page, name) {
    return page.run(`Zarvel.exec(function (m) { heard.push(['${name}', 'success', m]); },
                                 function (m) { heard.push(['${name}', 'fail', m instanceof Error ? 'Error' : m]); },
                                 'S', '${name}', [])`);
}

const heard = (page) => JSON.parse(page.run('JSON.stringify(heard)'));
// The entries of a unit: a callback answer, or a script as its text.
const answer = (id, success, message, { keep = false, cast } = {}) =>
    [id, success ? 1 : 0, 1, keep ? 1 : 0, message].concat(cast ? [cast] : []);
const unit = (page, seq, entries) => JSON.stringify([seq, page].concat(entries));
const reply = (seq, entries) => unit(null, seq, entries);

test('the commands of one turn go in one post with the page token, and nothing signals', async () => {
    const { page, posts } = postPage();
    const ids = ['a', 'b', 'c'].map((name) => call(page, name));
    page.run("Zarvel.exec(null, null, 'S', 'lines', ['one\\ntwo'])");
    assert.equal(posts.length, 0, 'posted once the turn is done');
    await nextTurn();
    assert.equal(posts.length, 1);
    const { message } = posts[0];
    assert.equal(typeof message.page, 'string');
    assert.ok(message.page.length > 0);
    // Each command as the list [className, methodName, arguments, options].
    assert.deepEqual(message.commands.slice(0, 3), ids.map((id, i) => ['S', 'abc'[i], [id], null]));
    assert.deepEqual(message.commands[3][2].slice(1), ['one\ntwo'], 'a line break in an argument stays in it');
    assert.deepEqual(page.document.navigations, []);
    assert.equal(page.run('Zarvel.getAndClearQueuedCommands()'), '[]', 'the post took the queue');

    call(page, 'd');
    await nextTurn();
    assert.equal(posts.length, 2);
    assert.equal(posts[1].message.page, message.page, 'the same document keeps its token');
});

test("a reply's entries run in order: answers through the dispatchers, casts applied, scripts in place", async () => {
    const { page, posts } = postPage();
    page.run('function castIt(r) { r.message = "cast " + r.message; return r; }');
    const a = call(page, 'a');
    const b = call(page, 'b');
    const k = call(page, 'k');
    await nextTurn();
    posts[0].resolve(reply(0, [
        answer(a, true, 'one'),
        "heard.push(['script', 'ran', typeof temp]);",
        answer(k, true, 1, { keep: true }),
        answer(b, false, 'two', { cast: 'castIt' }),
        answer(k, true, 2),
        answer(k, true, 3),
    ]));
    await nextTurn();
    assert.deepEqual(heard(page), [
        ['a', 'success', 'one'],
        ['script', 'ran', 'undefined'],
        ['k', 'success', 1],
        ['b', 'fail', 'cast two'],
        ['k', 'success', 2],
    ]);
});

test('units run in the order of their numbers, whichever arrives first', async () => {
    const { page, posts } = postPage();
    const a = call(page, 'a');
    await nextTurn();
    const token = posts[0].message.page;
    page.window.Zarvel._receive(unit(token, 2, ["heard.push(['event', 2]);"]));
    page.window.Zarvel._receive(unit(token, 1, ["heard.push(['event', 1]);"]));
    assert.deepEqual(heard(page), [], 'held back until unit 0 arrives');
    posts[0].resolve(reply(0, [answer(a, true, 'zero')]));
    await nextTurn();
    page.window.Zarvel._receive(unit(token, 1, ["heard.push(['again', 1]);"]));
    page.window.Zarvel._receive(unit(token, 3, ["heard.push(['event', 3]);"]));
    assert.deepEqual(heard(page), [['a', 'success', 'zero'], ['event', 1], ['event', 2], ['event', 3]]);
});

test('units meant for another document, replies sent as units, and texts that are not units, are dropped', async () => {
    const { page, posts } = postPage();
    const a = call(page, 'a');
    await nextTurn();
    for (const text of [unit('another-page', 0, [answer(a, true, 'x')]), reply(0, [answer(a, true, 'x')]),
        'not json', '{}', 'null', '[]'])
        page.window.Zarvel._receive(text);
    assert.deepEqual(heard(page), []);
    assert.equal(posts.length, 1);
});

test('a failed post fails each of its commands, never succeeds', async () => {
    const cases = [
        { name: 'rejected', settle: (post) => post.reject(new Error('the shell failed')) },
        { name: 'undefined', settle: (post) => post.resolve(undefined) },
        { name: 'a number', settle: (post) => post.resolve(42) },
    ];
    for (const c of cases) {
        const { page, posts } = postPage();
        call(page, 'a');
        call(page, 'b');
        await nextTurn();
        c.settle(posts[0]);
        await nextTurn();
        assert.deepEqual(heard(page), [['a', 'fail', 'Error'], ['b', 'fail', 'Error']], c.name);
        assert.ok(page.errors.length > 0, `${c.name}: reported`);
    }

});

test('a handler that throws leaves the commands queued and the page signals instead', async () => {
    const page = loadPage();
    page.window.webkit = { messageHandlers: { zarvelBridge: { postMessage() { throw new Error('gone'); } } } };
    page.run('var heard = [];');
    const a = call(page, 'a');
    await nextTurn();
    assert.equal(page.document.navigations.length, 1);
    const b = call(page, 'b');
    await nextTurn();
    const queued = JSON.parse(page.run('Zarvel.getAndClearQueuedCommands()')).map((t) => JSON.parse(t));
    assert.deepEqual(queued.filter((c) => c.className === 'S').map((c) => c.arguments[0]), [a, b]);
    assert.ok(queued.some((c) => c.className === 'com.zarvel.debugconsole'), 'the refusal reaches the log');
    assert.deepEqual(heard(page), []);
});

test('an entry that throws stops nothing after it and is reported as uncaught', async () => {
    const { page, posts } = postPage();
    const deferred = [];
    page.window.setTimeout = (fn) => deferred.push(fn);
    page.run('function badCast() { throw new Error("cast threw"); }');
    page.run("var original = Zarvel.callbackSuccess; Zarvel.callbackSuccess = function (id, r) {" +
        " if (r.message === 'boom') throw new Error('dispatcher threw'); return original(id, r); };");
    const ids = ['a', 'b', 'c', 'd', 'e'].map((name) => call(page, name));
    await nextTurn();
    posts[0].resolve(reply(0, [
        answer(ids[0], true, 'boom'),
        'throw new Error("script threw");',
        answer(ids[1], true, 'x', { cast: 'badCast' }),
        'this is not a script',
        answer(ids[4], true, 'last'),
    ]));
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(heard(page), [['e', 'success', 'last']]);
    const thrown = deferred.map((fn) => { try { fn(); return 'nothing'; } catch (e) { return e.constructor.name + ': ' + e.message; } });
    assert.equal(thrown.length, 4);
    assert.equal(thrown[0], 'Error: dispatcher threw');
    assert.equal(thrown[1], 'Error: script threw');
    assert.equal(thrown[2], 'Error: cast threw');
    assert.match(thrown[3], /^SyntaxError/);
});

test('callback ids differ between documents, so a late answer for the last one finds nobody here', () => {
    const first = loadPage().Zarvel.exec(() => {}, null, 'S', 'a', []);
    const second = loadPage().Zarvel.exec(() => {}, null, 'S', 'a', []);
    assert.match(first, /^S_\d+$/);
    assert.notEqual(first, second);
});
