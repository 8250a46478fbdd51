'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, nextTurn, fetched } = require('../test-support/page.js');

const DEVICE = fs.readFileSync(path.join(__dirname, '..', 'device.js'), 'utf8');

// A page with zarvel.js and device.js, whose clock the test sets (page.now).
function loadDevicePage() {
    const page = loadPage();
    vm.runInContext(DEVICE, page.window, { filename: 'device.js' });
    page.now = 1000;
    page.run('Date').now = () => page.now;
    return page;
}

function summary(commands) {
    return commands.map((c) => [c.className, c.methodName, c.options]);
}

function answer(page, callbackId, message, keepCallback = true) {
    const result = JSON.stringify({ status: 1, message, keepCallback });
    page.run(`Zarvel.callbackSuccess('${callbackId}',${result});`);
}

// ---------------------------------------------------------------------------------------------------- battery

function listenToBattery(page) {
    page.run(`var seen = [];
        var record = function (e) { seen.push([e.type, e.level, e.isPlugged]); };
        ['batterystatus', 'batterylow', 'batterycritical'].forEach(function (name) {
            window.addEventListener(name, record);
        });`);
    const [start] = fetched(page);
    assert.deepEqual([start.className, start.methodName, start.arguments.length], ['com.zarvel.battery', 'start', 1]);
    return start.arguments[0];
}

test('battery monitoring starts with the first listener and stops with the last', () => {
    const page = loadDevicePage();
    page.run(`var a = function () {}, b = function () {};
        window.addEventListener('batterystatus', a);
        window.addEventListener('batterystatus', a);
        window.addEventListener('batterylow', b);`);
    assert.deepEqual(summary(fetched(page)), [['com.zarvel.battery', 'start', null]]);
    page.run("window.removeEventListener('batterystatus', a);");
    assert.deepEqual(fetched(page), [], 'one listener is still there (the same one added twice counts once)');
    page.run("window.removeEventListener('batterylow', b); window.removeEventListener('batterylow', b);");
    assert.deepEqual(summary(fetched(page)), [['com.zarvel.battery', 'stop', null]]);
    page.run("window.addEventListener('batterycritical', b);");
    assert.deepEqual(summary(fetched(page)), [['com.zarvel.battery', 'start', null]]);
});

test('other window events are left alone', () => {
    const page = loadDevicePage();
    page.run(`var got = 0, f = function () { got += 1; };
        window.addEventListener('resize', f); Zarvel.fireEvent('resize'); window.removeEventListener('resize', f);
        Zarvel.fireEvent('resize');`);
    assert.equal(page.run('got'), 1);
    assert.deepEqual(fetched(page), []);
});

test('statuses fire batterystatus on a change and low/critical when an unplugged battery falls to them', () => {
    const page = loadDevicePage();
    const id = listenToBattery(page);
    const steps = [
        [{ level: 50, isPlugged: false }, [['batterystatus', 50, false]]],
        [{ level: 50, isPlugged: false }, []],
        [{ level: 20, isPlugged: false }, [['batterystatus', 20, false], ['batterylow', 20, false]]],
        [{ level: 19, isPlugged: false }, [['batterystatus', 19, false]]],
        [{ level: 5, isPlugged: false }, [['batterystatus', 5, false], ['batterycritical', 5, false]]],
        [{ level: 4, isPlugged: true }, [['batterystatus', 4, true]]],
        [{ level: 30, isPlugged: false }, [['batterystatus', 30, false]]],
        // Straight past both thresholds: both fire, low first.
        [{ level: 3, isPlugged: false }, [['batterystatus', 3, false], ['batterylow', 3, false], ['batterycritical', 3, false]]],
        [{ level: null, isPlugged: false }, [['batterystatus', null, false]]],
    ];
    for (const [status, expected] of steps) {
        page.run('seen = [];');
        answer(page, id, status);
        assert.deepEqual(JSON.parse(page.run('JSON.stringify(seen)')), expected, JSON.stringify(status));
    }
});

test('thresholds are the page\'s own and read through the single-precision level', () => {
    const page = loadDevicePage();
    page.run('navigator.battery.lowLevel = 15;');
    const id = listenToBattery(page);
    answer(page, id, { level: 16.000001907348633, isPlugged: false });
    page.run('seen = [];');
    answer(page, id, { level: 15.000000953674316, isPlugged: false });
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(seen.map(function (e) { return e[0]; }))')),
                     ['batterystatus', 'batterylow']);
});

test('the closing status of a stop fires nothing and a new start reports its first status again', () => {
    const page = loadDevicePage();
    page.run('var f = function (e) { seen.push(e.level); }, seen = []; window.addEventListener("batterystatus", f);');
    const first = fetched(page)[0].arguments[0];
    answer(page, first, { level: 40, isPlugged: false });
    page.run('window.removeEventListener("batterystatus", f);');
    fetched(page);
    answer(page, first, { level: 41, isPlugged: false }, false);
    page.run('window.addEventListener("batterystatus", f);');
    const second = fetched(page)[0].arguments[0];
    answer(page, second, { level: 40, isPlugged: false });
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(seen)')), [40, 40]);
});

// ---------------------------------------------------------------------------------------------------- network

test('the connection type comes from DeviceInfo until the native side writes it', async () => {
    const page = loadDevicePage();
    assert.equal(page.run('navigator.network.connection.type'), 'unknown');
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(Connection)')), {
        UNKNOWN: 'unknown', ETHERNET: 'ethernet', WIFI: 'wifi', CELL_2G: '2g', CELL_3G: '3g', CELL_4G: '4g', NONE: 'none',
    });
    page.run('DeviceInfo = {"platform":"x","connection":{"type":"wifi"}};');
    await nextTurn();
    assert.equal(page.run('navigator.network.connection.type === Connection.WIFI'), true);
    page.run("navigator.network.connection.type = '2g';");
    assert.equal(page.run('navigator.network.connection.type'), '2g');
});

test('a type written before deviceready is not overwritten by DeviceInfo', async () => {
    const page = loadDevicePage();
    page.run('DeviceInfo = {"connection":{"type":"wifi"}};');
    page.run("navigator.network.connection.type = 'none';");
    await nextTurn();
    assert.equal(page.run('navigator.network.connection.type'), 'none');
});

test('online and offline reach document listeners', () => {
    const page = loadDevicePage();
    page.run(`var events = [];
        document.addEventListener('online', function () { events.push('online:' + navigator.network.connection.type); });
        document.addEventListener('offline', function () { events.push('offline:' + navigator.network.connection.type); });`);
    page.run("navigator.network.connection.type = 'none';");
    page.run("Zarvel.fireDocumentEvent('offline');");
    page.run("navigator.network.connection.type = 'wifi';");
    page.run("Zarvel.fireDocumentEvent('online');");
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(events)')), ['offline:none', 'online:wifi']);
});

// ---------------------------------------------------------------------------------------------- accelerometer

function accelCommands(page) {
    return fetched(page).map((c) => [c.methodName, c.options && c.options.frequency]);
}

test('watches run the native stream at the shortest interval asked for, within its bounds', () => {
    const page = loadDevicePage();
    const cases = [
        ['var w1 = navigator.accelerometer.watchAcceleration(function () {}, null, { frequency: 500 });', [['start', 500]]],
        ['var w2 = navigator.accelerometer.watchAcceleration(function () {}, null, { frequency: 10 });', [['start', 40]]],
        ['var w3 = navigator.accelerometer.watchAcceleration(function () {}, null, { frequency: 5000 });', []],
        ['navigator.accelerometer.clearWatch(w2);', [['start', 500]]],
        ['navigator.accelerometer.clearWatch(w1);', [['start', 1000]]],
        ['navigator.accelerometer.clearWatch("no such watch");', []],
        ['navigator.accelerometer.clearWatch(w3);', [['stop', null]]],
        ['var w4 = navigator.accelerometer.watchAcceleration(function () {});', [['start', 100]]],
    ];
    for (const [script, expected] of cases) {
        page.run(script);
        assert.deepEqual(accelCommands(page), expected, script);
    }
    assert.equal(fetched(page).length, 0);
});

test('getCurrentAcceleration takes the next sample once and stops a stream no one else needs', () => {
    const page = loadDevicePage();
    page.run('var got = []; navigator.accelerometer.getCurrentAcceleration(function (a) { got.push(a); });');
    assert.deepEqual(accelCommands(page), [['start', 100]]);
    page.now = 5000;
    page.run('navigator.accelerometer._onAccelUpdate(0.500000,-0.250000,-1.000000);');
    page.run('navigator.accelerometer._onAccelUpdate(1,1,1);');
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(got)')), [{ x: 0.5, y: -0.25, z: -1, timestamp: 5000 }]);
    assert.deepEqual(accelCommands(page), [['stop', null]]);
});

test('a watch slower than the stream gets the samples nearest its own pace', () => {
    const page = loadDevicePage();
    page.run(`var fast = [], slow = [];
        navigator.accelerometer.watchAcceleration(function (a) { fast.push(a.timestamp); }, null, { frequency: 100 });
        navigator.accelerometer.watchAcceleration(function (a) { slow.push(a.timestamp); }, null, { frequency: 300 });`);
    for (const t of [0, 100, 199, 301, 398, 500, 602]) {
        page.now = t;
        page.run(`navigator.accelerometer._onAccelUpdate(${t},0,0);`);
    }
    assert.equal(page.run('fast.length'), 7);
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(slow)')), [0, 301, 602]);
});

test('a throwing callback is reported and the others still get the sample', () => {
    const page = loadDevicePage();
    page.run(`var got = 0;
        navigator.accelerometer.watchAcceleration(function () { throw new Error('boom'); });
        navigator.accelerometer.watchAcceleration(function () { got += 1; });
        navigator.accelerometer._onAccelUpdate(0,0,1);`);
    assert.equal(page.run('got'), 1);
    assert.equal(page.errors.length, 1);
});

test('the accelerometer calls need a success function, unless a Promise is asked for', () => {
    const promised = loadDevicePage();
    assert.equal(promised.run('navigator.accelerometer.getCurrentAcceleration() instanceof Promise'), true);
    const page = loadDevicePage();
    for (const call of ['getCurrentAcceleration(null, function () {})', 'watchAcceleration(null)']) {
        assert.throws(() => page.run(`navigator.accelerometer.${call}`), (e) => e.name === 'TypeError', call);
    }
    assert.deepEqual(fetched(page), []);
});
