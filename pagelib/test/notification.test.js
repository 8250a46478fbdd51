'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, fetched } = require('../test-support/page.js');

const NOTIFICATION = fs.readFileSync(path.join(__dirname, '..', 'notification.js'), 'utf8');

function loadNotificationPage() {
    const page = loadPage();
    vm.runInContext(NOTIFICATION, page.window, { filename: 'notification.js' });
    return page;
}

// The native side's answer to a dialog: the pressed button's number.
function press(page, callbackId, number) {
    page.run(`Zarvel.callbackSuccess('${callbackId}',{"status":1,"message":${number},"keepCallback":false});`);
}

test('alert and confirm queue the dialog command with only the options the page gives', () => {
    const cases = [
        ['navigator.notification.alert("Hi")', ['Hi'], {}],
        ['navigator.notification.alert("Hi", null, "Title", "Got it")', ['Hi'], { title: 'Title', buttonLabel: 'Got it' }],
        ['navigator.notification.alert(undefined, null, 5)', [null], { title: '5' }],
        ['navigator.notification.confirm("Sure?")', ['Sure?'], { buttonLabel: 'OK,Cancel' }],
        ['navigator.notification.confirm("Sure?", null, null, "Yes, No")', ['Sure?'], { buttonLabel: 'Yes, No' }],
        ['navigator.notification.confirm("Sure?", null, "T", ["Yes", "No", ""])', ['Sure?'],
            { title: 'T', buttonLabel: 'Yes,No,' }],
    ];
    for (const [script, args, options] of cases) {
        const page = loadNotificationPage();
        page.run(script);
        const [command] = fetched(page);
        assert.equal(command.className, 'com.zarvel.notification', script);
        assert.equal(command.methodName, 'alert', script);
        assert.deepEqual(command.arguments.slice(1), args, script);
        assert.deepEqual(command.options, options, script);
    }
});

test('confirm answers the pressed button number and alert calls back without one', () => {
    const page = loadNotificationPage();
    page.run(`var seen = [];
        navigator.notification.confirm('a', function (n) { seen.push(['confirm', n]); }, 'T', 'x,y,z');
        navigator.notification.alert('b', function () { seen.push(['alert', arguments.length]); });`);
    const [confirm, alert] = fetched(page);
    press(page, alert.arguments[0], 1);
    press(page, confirm.arguments[0], 3);
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(seen)')), [['alert', 0], ['confirm', 3]]);
    assert.deepEqual(page.errors, []);
});

test('bad callbacks and button labels are refused before anything is queued', () => {
    const cases = [
        'navigator.notification.alert("m", "not a function")',
        'navigator.notification.alert("m", null, "T", "A,B")',
        'navigator.notification.confirm("m", 42)',
        'navigator.notification.confirm("m", null, "T", ["A,B", "C"])',
        'navigator.notification.confirm("m", null, "T", [1, 2])',
        'navigator.notification.confirm("m", null, "T", 7)',
    ];
    for (const script of cases) {
        const page = loadNotificationPage();
        assert.throws(() => page.run(script), (e) => e.name === 'TypeError', script);
        assert.deepEqual(fetched(page), [], script);
    }
});

test('vibrate passes a positive duration and leaves anything else to the device default', () => {
    const cases = [[250, [250]], [undefined, []], [0, []], [-3, []], ['300', []], [Infinity, []]];
    for (const [ms, args] of cases) {
        const page = loadNotificationPage();
        page.window.ms = ms;
        page.run('navigator.notification.vibrate(ms)');
        const [command] = fetched(page);
        assert.deepEqual([command.methodName, command.arguments.slice(1), command.options], ['vibrate', args, null],
            String(ms));
    }
});

test('alert and confirm without a callback return a Promise of the answer; with one they return nothing', async () => {
    const page = loadNotificationPage();
    page.run(`var got = [];
        var returned = navigator.notification.confirm("Sure?", function (n) { got.push('callback:' + n); });
        navigator.notification.confirm("Sure?").then(function (n) { got.push('confirm:' + n); });
        navigator.notification.alert("Done").then(function (v) { got.push('alert:' + v); });`);
    assert.equal(page.run('returned'), undefined);
    const ids = fetched(page).map((command) => command.arguments[0]);
    ids.forEach((id, i) => press(page, id, i + 1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(got)')), ['callback:1', 'confirm:2', 'alert:undefined']);
});

test('splashscreen.js sends show and hide to the splash screen plugin', () => {
    const page = loadPage();
    vm.runInContext(fs.readFileSync(path.join(__dirname, '..', 'splashscreen.js'), 'utf8'), page.window);
    page.run('navigator.splashscreen.hide(); navigator.splashscreen.show();');
    assert.deepEqual(fetched(page).map((c) => [c.className, c.methodName, c.arguments.length]),
                     [['com.zarvel.splashscreen', 'hide', 1], ['com.zarvel.splashscreen', 'show', 1]]);
});
