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
