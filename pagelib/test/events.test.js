'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../test-support/page.js');

test('fireDocumentEvent delivers the named event to document listeners with the data fields', () => {
    const page = loadPage();
    page.run(`var seen = [];
        ['pause', 'online'].forEach(function (name) {
            document.addEventListener(name, function (e) { seen.push([e.type, e.target === document, e.level]); });
        });`);
    page.run("Zarvel.fireDocumentEvent('pause');");
    page.run("Zarvel.fireDocumentEvent('online', { level: 3 });");
    assert.equal(page.run('JSON.stringify(seen)'), JSON.stringify([['pause', true, null], ['online', true, 3]]));
});

test('data fields named like the event\'s own members leave the event intact', () => {
    const page = loadPage();
    page.run("var seen; document.addEventListener('resume', function (e) { seen = [e.type, e.target === document, e.extra]; });");
    assert.doesNotThrow(() => page.run("Zarvel.fireDocumentEvent('resume', { type: 'x', target: 1, extra: 'y' });"));
    assert.equal(page.run('JSON.stringify(seen)'), JSON.stringify(['resume', true, 'y']));
});

test('fireEvent targets the window by default and any given target otherwise', () => {
    const page = loadPage();
    const other = new page.EventTarget();
    page.window.other = other;
    page.run(`var seen = [];
        window.addEventListener('orientationchange', function (e) { seen.push(['window', window.orientation]); });
        other.addEventListener('tick', function (e) { seen.push(['other', e.n]); });`);
    page.run("window.__defineGetter__('orientation',function(){ return 90; }); Zarvel.fireEvent('orientationchange', window);");
    page.run("Zarvel.fireEvent('orientationchange');");
    page.run("Zarvel.fireEvent('tick', other, { n: 1 });");
    assert.equal(page.run('JSON.stringify(seen)'), JSON.stringify([['window', 90], ['window', 90], ['other', 1]]));
});
