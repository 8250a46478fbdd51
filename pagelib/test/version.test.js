'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, nextTurn } = require('../test-support/page.js');

const ROOT = path.join(__dirname, '..', '..');

test('the page library, its package and the shell\'s build carry one version', () => {
    const cmake = fs.readFileSync(path.join(ROOT, 'CMakeLists.txt'), 'utf8');
    const shell = /project\(zarvel VERSION ([0-9.]+)/.exec(cmake)[1];
    const pkg = JSON.parse(fs.readFileSync(path.join(ROOT, 'pagelib', 'package.json'), 'utf8'));
    assert.equal(pkg.version, shell);
    assert.equal(loadPage().run('Zarvel.version'), shell);
    for (const target of [pkg.main, pkg.module, pkg.types, pkg.exports['.'].import.types])
        assert.ok(fs.existsSync(path.join(ROOT, 'pagelib', target)), target);
});

test('the library warns once at deviceready when the shell is another version, and not when it matches', async () => {
    const cases = [['9.9.9', 1], [null, 0]];
    for (const [shellVersion, warnings] of cases) {
        const page = loadPage();
        const warned = [];
        page.window.console.warn = (...args) => warned.push(args.join(' '));
        page.run(`DeviceInfo = {"zar": ${JSON.stringify(shellVersion || page.run('Zarvel.version'))}};`);
        await nextTurn();
        assert.equal(warned.length, warnings, warned.join('\n'));
        if (warnings)
            assert.match(warned[0], /page library is version [0-9.]+ but the shell is 9\.9\.9/);
    }
});

test('a second copy of the library leaves the first in place', () => {
    const page = loadPage();
    page.run('var first = Zarvel;');
    vm.runInContext(fs.readFileSync(path.join(ROOT, 'pagelib', 'zarvel.js'), 'utf8'), page.window);
    assert.equal(page.run('Zarvel === first'), true);
});
