'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, nextTurn } = require('../test-support/page.js');

const PAGE_LOAD = 'DeviceInfo = {"platform":"sim","zar":"1.4.1"};\nwindow.Settings = {"theme":"dark"};';

test('the globals the native side assigns exist with defaults before it writes them', () => {
    const page = loadPage();
    assert.equal(page.run('typeof DeviceInfo'), 'object');
    assert.equal(page.run('JSON.stringify(DeviceInfo)'), '{}');
    assert.equal(page.run("'Settings' in window && window.Settings === undefined"), true);
    assert.equal(page.run('invokeString === undefined'), true, 'readable without a ReferenceError');
    assert.equal(page.run('Zarvel.sessionKey'), null);
    assert.equal(page.run('Zarvel.commandQueueFlushing'), false);
    assert.equal(page.run('Zarvel.nativeReady'), false);
});

test('the native side\'s own statements set the globals', () => {
    const page = loadPage();
    page.run('var invokeString = "myapp://open?x=1";');
    page.run('Zarvel.sessionKey = "-1234";');
    page.run(PAGE_LOAD);
    assert.equal(page.run('invokeString'), 'myapp://open?x=1');
    assert.equal(page.run('Zarvel.sessionKey'), '-1234');
    assert.equal(page.run('DeviceInfo.zar + "/" + window.DeviceInfo.platform'), '1.4.1/sim');
    assert.equal(page.run('Settings.theme'), 'dark');
});

test('writing DeviceInfo runs the constructors, then fires deviceready once, after the whole script', async () => {
    const page = loadPage();
    page.run(`var order = [];
        Zarvel.addConstructor(function () { order.push('constructor:' + (window.Settings && window.Settings.theme)); });
        Zarvel.addConstructor(function () { throw new Error('bad constructor'); });
        document.addEventListener('deviceready', function () { order.push('deviceready:' + DeviceInfo.platform); });`);
    page.run(PAGE_LOAD);
    assert.equal(page.run('order.length'), 0, 'nothing runs inside the native evaluation');
    await nextTurn();
    page.run(PAGE_LOAD);
    page.run('Zarvel.onNativeReady();');
    await nextTurn();
    assert.equal(page.run('JSON.stringify(order)'), JSON.stringify(['constructor:dark', 'deviceready:sim']));
    assert.equal(page.run('Zarvel.nativeReady'), true);
    assert.equal(page.errors.length, 1, 'the throwing constructor is reported');
});

test('a constructor added after the native side is ready runs at once', async () => {
    const page = loadPage();
    page.run('Zarvel.onNativeReady();');
    page.run('var ran = false; Zarvel.addConstructor(function () { ran = true; });');
    assert.equal(page.run('ran'), true);
});

test('define installs a feature API at its path, creating the objects on the way', () => {
    const page = loadPage();
    page.run("Zarvel.define('navigator.device.capture', function (Z) { return { zarvel: Z, modes: [] }; });");
    page.run("navigator.device.other = 1; Zarvel.define('navigator.device.capture', function () { return { v: 2 }; });");
    assert.equal(page.run('navigator.device.capture.v'), 2, 'a later define replaces the API');
    assert.equal(page.run('navigator.device.other'), 1, 'existing objects on the path are kept');
    page.run("Zarvel.define('Zarvel.Media', function () { return { onStatus: function () { return 'ok'; } }; });");
    assert.equal(page.run('Zarvel.Media.onStatus()'), 'ok');
});

test('define shadows a getter-only member of a browser object', () => {
    const page = loadPage();
    assert.equal(page.run('navigator.geolocation'), 'built-in');
    page.run("Zarvel.define('navigator.geolocation', function () { return { setLocation: function (p) { return p.x; } }; });");
    assert.equal(page.run('navigator.geolocation.setLocation({ x: 5 })'), 5);
});
