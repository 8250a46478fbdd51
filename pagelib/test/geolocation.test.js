'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, nextTurn, fetched } = require('../test-support/page.js');

const GEOLOCATION = fs.readFileSync(path.join(__dirname, '..', 'geolocation.js'), 'utf8');
const BLANKS_17 = ' '.repeat(17);
const BLANKS_15 = ' '.repeat(15);

// A page with zarvel.js and geolocation.js, whose clock the test sets (page.now).
function loadLocationPage() {
    const page = loadPage();
    vm.runInContext(GEOLOCATION, page.window, { filename: 'geolocation.js' });
    page.now = 1325376000000;
    page.run('Date').now = () => page.now;
    return page;
}

// A value of the page as a plain value of the test's own realm.
function plain(page, expression) {
    return JSON.parse(page.run(`JSON.stringify(${expression})`));
}

function summary(commands) {
    return commands.map((c) => [c.methodName, c.options]);
}

// The native side's exact scripts.
function pushFix(page, { timestamp = page.now, latitude = 48.1173, longitude = 11.516667, altitude = 545.4,
                         heading = -1, speed = 2.5, accuracy = 5, altitudeAccuracy = -1 } = {}) {
    page.run(`navigator.geolocation.setLocation({ timestamp: ${timestamp},${BLANKS_17}coords: { latitude: ` +
             `${latitude.toFixed(6)}, longitude: ${longitude.toFixed(6)}, altitude: ${altitude.toFixed(2)}, ` +
             `heading: ${heading.toFixed(2)}, speed: ${speed.toFixed(2)}, accuracy: ${accuracy.toFixed(2)}, ` +
             `altitudeAccuracy: ${altitudeAccuracy.toFixed(2)} }${BLANKS_15}});`);
}

function pushError(page, code, message) {
    page.run(`navigator.geolocation.setError({ code: ${code}, message: '${message}'});`);
}

function answer(page, id, message, { keep = false, success = true } = {}) {
    const json = JSON.stringify({ status: 1, message, keepCallback: keep });
    page.run(`Zarvel.${success ? 'callbackSuccess' : 'callbackError'}('${id}',${json});`);
}

test('a position request starts updates, gets the next fix as a W3C Position, then stops them', async () => {
    const page = loadLocationPage();
    page.run('var got = []; navigator.geolocation.getCurrentPosition(function (p) { got.push(p); });');
    assert.deepEqual(summary(fetched(page)), [['startLocation', {}]]);
    pushFix(page, { altitudeAccuracy: 3 });
    const [position] = plain(page, 'got');
    assert.equal(position.timestamp, 1325376000000);
    assert.deepEqual({ ...position.coords }, {
        latitude: 48.1173, longitude: 11.516667, altitude: 545.4, accuracy: 5, altitudeAccuracy: 3,
        heading: null, speed: 2.5,
    });
    assert.ok(page.run('got[0] instanceof Position && got[0].coords instanceof Coordinates'));
    assert.deepEqual(summary(fetched(page)), [['stopLocation', null]]);
});

test('unknown values read as null: heading, speed, and the altitude without its accuracy', () => {
    const page = loadLocationPage();
    page.run('var got = []; navigator.geolocation.watchPosition(function (p) { got.push(p.coords); });');
    pushFix(page, { heading: -1, speed: -1, altitudeAccuracy: -1, accuracy: -1 });
    const [coords] = plain(page, 'got');
    assert.deepEqual([coords.heading, coords.speed, coords.altitude, coords.altitudeAccuracy, coords.accuracy],
                     [null, null, null, null, null]);
});

test('maximumAge answers from the last fix when it is young enough', async () => {
    const page = loadLocationPage();
    page.run('navigator.geolocation.watchPosition(function () {});');
    pushFix(page);
    fetched(page);
    const cases = [
        { age: 1000, maximumAge: 5000, cached: true },
        { age: 6000, maximumAge: 5000, cached: false },
        { age: 0, maximumAge: 0, cached: false },
        { age: 1e9, maximumAge: Infinity, cached: true },
    ];
    for (const c of cases) {
        page.now = 1325376000000 + c.age;
        page.run(`var got = null; navigator.geolocation.getCurrentPosition(function (p) { got = p; }, null,
                  { maximumAge: ${c.maximumAge} });`);
        await nextTurn();
        assert.equal(plain(page, 'got') !== null, c.cached, JSON.stringify(c));
        if (!c.cached)
            pushFix(page, { timestamp: page.now });
    }
});

test('timeout fails a request with TIMEOUT and stops the updates it started', async () => {
    const page = loadLocationPage();
    page.run(`var errors = [];
        navigator.geolocation.getCurrentPosition(function () { errors.push('success'); },
            function (e) { errors.push([e.code, e.code === PositionError.TIMEOUT, e.message]); }, { timeout: 0 });`);
    await nextTurn();
    assert.deepEqual(plain(page, 'errors'), [[3, true, 'Timeout expired']]);
    assert.deepEqual(summary(fetched(page)), [['startLocation', {}], ['stopLocation', null]]);
    pushFix(page);
    assert.equal(plain(page, 'errors').length, 1, 'a late fix does not reach a request that timed out');
});

test('high accuracy restarts the updates at the best accuracy; lowering it restarts nothing', () => {
    const page = loadLocationPage();
    page.run('var low = navigator.geolocation.watchPosition(function () {});');
    page.run('var high = navigator.geolocation.watchPosition(function () {}, null, { enableHighAccuracy: true });');
    page.run('navigator.geolocation.clearWatch(high);');
    page.run('navigator.geolocation.clearWatch(low); navigator.geolocation.clearWatch(low);');
    assert.deepEqual(summary(fetched(page)), [
        ['startLocation', {}], ['startLocation', { desiredAccuracy: 0 }], ['stopLocation', null],
    ]);
});

test('native errors become PositionErrors; watches hear them and stay', () => {
    const cases = [
        { code: 1, message: 'Location services is not enabled', expected: 1 },
        { code: 2, message: 'App is not authorized for Location Services', expected: 1 },
        { code: 1, message: 'App is not authorized for Location Services', expected: 1 },
        { code: 0, message: 'The location is unknown', expected: 2 },
        { code: 2, message: 'No network', expected: 2 },
    ];
    for (const c of cases) {
        const page = loadLocationPage();
        page.run(`var seen = [];
            var id = navigator.geolocation.watchPosition(function (p) { seen.push('fix'); },
                function (e) { seen.push([e.code, e.message]); });`);
        fetched(page);
        pushError(page, c.code, c.message);
        pushFix(page);
        assert.deepEqual(plain(page, 'seen'), [[c.expected, c.message], 'fix'], JSON.stringify(c));
    }
});

test('after a failure the next request starts the updates again', () => {
    const page = loadLocationPage();
    page.run('navigator.geolocation.getCurrentPosition(function () {}, function () {});');
    pushError(page, 0, 'lost');
    page.run('navigator.geolocation.getCurrentPosition(function () {});');
    assert.deepEqual(summary(fetched(page)), [
        ['startLocation', {}], ['startLocation', {}],
    ]);
});

test('updates the app started at launch are left running; a late fix after our own stop is not the app\'s', () => {
    const launched = loadLocationPage();
    pushFix(launched);
    launched.run('var w = navigator.geolocation.watchPosition(function () {}); navigator.geolocation.clearWatch(w);');
    assert.deepEqual(summary(fetched(launched)), [['startLocation', {}]]);

    const page = loadLocationPage();
    page.run('var w = navigator.geolocation.watchPosition(function () {}); navigator.geolocation.clearWatch(w);');
    pushFix(page);
    page.run('w = navigator.geolocation.watchPosition(function () {}); navigator.geolocation.clearWatch(w);');
    assert.deepEqual(summary(fetched(page)), [
        ['startLocation', {}], ['stopLocation', null], ['startLocation', {}], ['stopLocation', null],
    ]);
});

test('without callbacks getCurrentPosition returns a Promise', async () => {
    const page = loadLocationPage();
    const pending = page.run('navigator.geolocation.getCurrentPosition({ enableHighAccuracy: true })');
    assert.deepEqual(summary(fetched(page)), [['startLocation', { desiredAccuracy: 0 }]]);
    pushFix(page, { latitude: 1.5 });
    assert.equal((await pending).coords.latitude, 1.5);

    const failing = page.run('navigator.geolocation.getCurrentPosition()');
    pushError(page, 1, "it\\'s off");
    await assert.rejects(failing, (e) => e.code === 1 && e.message === "it's off");
});

test('a watch without a success function is refused', () => {
    const page = loadLocationPage();
    assert.throws(() => page.run('navigator.geolocation.watchPosition(null)'), /watchPosition: success must be a function/);
    assert.deepEqual(fetched(page), []);
});

// ---------------------------------------------------------------------------------------------------- compass

test('getCurrentHeading answers once with the heading, or a CompassError, or through a Promise', async () => {
    const page = loadLocationPage();
    page.run(`var seen = [];
        navigator.compass.getCurrentHeading(function (h) { seen.push(h.magneticHeading); },
            function (e) { seen.push(['error', e.code, e instanceof CompassError]); });
        navigator.compass.getCurrentHeading(function (h) { seen.push(h.magneticHeading); },
            function (e) { seen.push(['error', e.code, e instanceof CompassError]); });`);
    const [first, second] = fetched(page);
    assert.deepEqual([first.methodName, first.arguments.length], ['getCurrentHeading', 1]);
    answer(page, first.arguments[0], { magneticHeading: 90, trueHeading: null, headingAccuracy: 5, timestamp: 1 });
    answer(page, second.arguments[0], { code: 20 }, { success: false });
    assert.deepEqual(plain(page, 'seen'), [90, ['error', 20, true]]);

    const pending = page.run('navigator.compass.getCurrentHeading()');
    const [third] = fetched(page);
    answer(page, third.arguments[0], { code: 0 }, { success: false });
    await assert.rejects(pending, (e) => e.code === CompassErrorCode(page, 'COMPASS_INTERNAL_ERR'));
});

function CompassErrorCode(page, name) {
    return page.run(`CompassError.${name}`);
}

test('page watches share one native watch at the finest filter', () => {
    const page = loadLocationPage();
    page.run(`var seen = [];
        var a = navigator.compass.watchHeading(function (h) { seen.push(['a', h.magneticHeading]); }, null, { filter: 10 });
        var b = navigator.compass.watchHeading(function (h) { seen.push(['b', h.magneticHeading]); }, null, { filter: 2 });`);
    const [watchA, watchB] = fetched(page);
    assert.deepEqual([watchA.methodName, watchA.options, watchB.methodName, watchB.options],
                     ['watchHeadingFilter', { filter: 10 }, 'watchHeadingFilter', { filter: 2 }]);
    // The replaced native watch gets its last answer: nobody hears it.
    answer(page, watchA.arguments[0], { magneticHeading: 1 });
    answer(page, watchB.arguments[0], { magneticHeading: 45 }, { keep: true });
    assert.deepEqual(plain(page, 'seen'), [['a', 45], ['b', 45]]);

    page.run('navigator.compass.clearWatch(b);');
    assert.deepEqual(summary(fetched(page)), [['watchHeadingFilter', { filter: 10 }]]);
    page.run('navigator.compass.clearWatch(a); navigator.compass.clearWatch(a);');
    assert.deepEqual(summary(fetched(page)), [['stopHeading', null]]);
});

test('a watch that worked is asked for again after a compass error; one that never worked is not', () => {
    const page = loadLocationPage();
    page.run(`var seen = [];
        var w = navigator.compass.watchHeading(function (h) { seen.push(h.magneticHeading); },
                                               function (e) { seen.push(['error', e.code]); });`);
    const [watch] = fetched(page);
    answer(page, watch.arguments[0], { magneticHeading: 10 }, { keep: true });
    answer(page, watch.arguments[0], { code: 0 }, { success: false });
    const [again] = fetched(page);
    assert.deepEqual(summary([again]), [['watchHeadingFilter', { filter: 0 }]]);
    answer(page, again.arguments[0], { code: 0 }, { success: false });
    assert.deepEqual(fetched(page), []);
    assert.deepEqual(plain(page, 'seen'), [10, ['error', 0], ['error', 0]]);
});
