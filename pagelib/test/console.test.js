'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, fetched } = require('../test-support/page.js');

test('console messages go to the native log with their level', () => {
    const page = loadPage();
    page.run("console.log('hello', 42, {a: 1}); console.warn('careful'); console.error(new Error('bad'));");
    const commands = fetched(page);
    assert.deepEqual(commands.map((c) => [c.className, c.methodName, c.arguments[1], c.options.logLevel]), [
        ['com.zarvel.debugconsole', 'log', 'hello 42 {"a":1}', 'INFO'],
        ['com.zarvel.debugconsole', 'log', 'careful', 'WARN'],
        ['com.zarvel.debugconsole', 'log', commands[2].arguments[1], 'ERROR'],
    ]);
    assert.match(commands[2].arguments[1], /bad/);
    assert.equal(page.errors.length, 1, 'the browser console still gets the message');
});

test('a message the bridge cannot carry does not loop or throw', () => {
    const page = loadPage();
    page.run('var cyclic = {}; cyclic.self = cyclic; console.log(cyclic);');
    const commands = fetched(page);
    assert.equal(commands.length, 1);
    assert.equal(commands[0].arguments[1], '[object Object]');
});

test('an Error in the console shows its name, message and stack, whatever the engine\'s stack holds', () => {
    const page = loadPage();
    page.run(`var webkitStyle = new TypeError('no such note');
        webkitStyle.stack = 'save@file:///app/www/app.js:3:9\\nglobal code@file:///app/www/app.js:9:1';
        var v8Style = new RangeError('too far');
        var bare = new Error('bare'); bare.stack = undefined;
        console.error('failed:', webkitStyle); console.log(v8Style); console.warn(bare);`);
    const texts = fetched(page).map((c) => c.arguments[1]);
    assert.equal(texts[0], 'failed: TypeError: no such note\nsave@file:///app/www/app.js:3:9\nglobal code@file:///app/www/app.js:9:1');
    assert.match(texts[1], /^RangeError: too far\n\s+at /);
    assert.equal(texts[2], 'Error: bare');
});
