'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, fetched, only } = require('../test-support/page.js');

const CAMERA = fs.readFileSync(path.join(__dirname, '..', 'camera.js'), 'utf8');

function loadCameraPage() {
    const page = loadPage();
    vm.runInContext(CAMERA, page.window, { filename: 'camera.js' });
    return page;
}

function answer(page, callbackId, success, message) {
    const fn = success ? 'callbackSuccess' : 'callbackError';
    page.run(`Zarvel.${fn}(${JSON.stringify(callbackId)},{"status":1,"message":${JSON.stringify(message)},"keepCallback":false});`);
}

test('the constants are the native numbering', () => {
    const page = loadCameraPage();
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(Camera)')), {
        DestinationType: { DATA_URL: 0, FILE_URI: 1 },
        PictureSourceType: { PHOTOLIBRARY: 0, CAMERA: 1, SAVEDPHOTOALBUM: 2 },
        EncodingType: { JPEG: 0, PNG: 1 },
        MediaType: { PICTURE: 0, VIDEO: 1, ALLMEDIA: 2 },
    });
});

test('getPicture queues one command with only the options the page gives', () => {
    const cases = [
        ['navigator.camera.getPicture(function () {}, null)', {}],
        ['navigator.camera.getPicture(function () {}, null, { quality: 50, destinationType: Camera.DestinationType.DATA_URL })',
            { quality: 50, destinationType: 0 }],
        ['navigator.camera.getPicture(null, function () {}, { targetWidth: 100, targetHeight: 80, allowEdit: 1 })',
            { targetWidth: 100, targetHeight: 80, allowEdit: true }],
        ['navigator.camera.getPicture(function () {}, null, { sourceType: 0, mediaType: 2, correctOrientation: false, saveToPhotoAlbum: null })',
            { sourceType: 0, mediaType: 2, correctOrientation: false }],
    ];
    for (const [script, options] of cases) {
        const page = loadCameraPage();
        page.run(script);
        const command = only(page);
        assert.equal(command.className, 'com.zarvel.camera', script);
        assert.equal(command.methodName, 'getPicture', script);
        assert.equal(command.arguments.length, 1, script);
        assert.deepEqual(command.options, options, script);
    }
});

test('the callbacks get the native message as it is', () => {
    const page = loadCameraPage();
    page.run(`var seen = [];
        navigator.camera.getPicture(function (v) { seen.push(['ok', v]); }, function (m) { seen.push(['fail', m]); });
        navigator.camera.getPicture(function (v) { seen.push(['ok', v]); }, function (m) { seen.push(['fail', m]); });`);
    const [first, second] = fetched(page);
    answer(page, first.arguments[0], true, 'file:///tmp/photo_001.jpg');
    answer(page, second.arguments[0], false, 'no image selected');
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(seen)')),
        [['ok', 'file:///tmp/photo_001.jpg'], ['fail', 'no image selected']]);
    assert.deepEqual(page.errors, []);
});

test('without callbacks getPicture answers by a Promise', async () => {
    const page = loadCameraPage();
    const taken = page.run('navigator.camera.getPicture({ destinationType: 0 })');
    const none = page.run('navigator.camera.getPicture()');
    const [first, second] = fetched(page);
    assert.deepEqual(first.options, { destinationType: 0 });
    assert.deepEqual(second.options, {});
    answer(page, first.arguments[0], true, 'QUJD');
    answer(page, second.arguments[0], false, 'no camera available');
    assert.equal(await taken, 'QUJD');
    await assert.rejects(none, (message) => message === 'no camera available');
    assert.equal(page.run('navigator.camera.getPicture(function () {})'), undefined);
    fetched(page);
    const third = page.run('navigator.camera.getPicture(null, null, { sourceType: 0 })');
    const command = only(page);
    assert.deepEqual(command.options, { sourceType: 0 });
    answer(page, command.arguments[0], true, 'file:///a.jpg');
    assert.equal(await third, 'file:///a.jpg');
});

test('mistakes are refused with the call named, before anything is queued', () => {
    const cases = [
        ['navigator.camera.getPicture("yes")', /the success callback must be a function/],
        ['navigator.camera.getPicture(null, 42)', /the failure callback must be a function/],
        ['navigator.camera.getPicture(null, null, "big")', /options must be an object/],
        ['navigator.camera.getPicture(null, null, { quality: "50" })', /options.quality must be a number/],
        ['navigator.camera.getPicture(null, null, { targetWidth: NaN, targetHeight: 1 })', /options.targetWidth must be a number/],
        ['navigator.camera.getPicture(null, null, { targetWidth: 100 })', /targetWidth and options.targetHeight go together/],
    ];
    for (const [script, message] of cases) {
        const page = loadCameraPage();
        assert.throws(() => page.run(script), (e) => e.name === 'TypeError' && message.test(e.message)
            && e.message.startsWith('navigator.camera.getPicture: '), script);
        assert.deepEqual(fetched(page), [], script);
    }
});
