'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, fetched, only } = require('../test-support/page.js');

const CAPTURE = fs.readFileSync(path.join(__dirname, '..', 'capture.js'), 'utf8');

function loadCapturePage() {
    const page = loadPage();
    vm.runInContext(CAPTURE, page.window, { filename: 'capture.js' });
    return page;
}

function answer(page, callbackId, success, message, cast) {
    const fn = success ? 'callbackSuccess' : 'callbackError';
    const json = `{"status":1,"message":${JSON.stringify(message)},"keepCallback":false}`;
    page.run(cast ? `var temp = ${cast}(${json});\nZarvel.${fn}('${callbackId}',temp);`
        : `Zarvel.${fn}('${callbackId}',${json});`);
}

const FILE = { name: 'audio_001.wav', fullPath: '/run/app/audio_001.wav', type: 'audio/wav', size: 48044,
    lastModifiedDate: 1765855200123.5 };
const CAST = 'navigator.device.capture._castMediaFile';

test('the error codes are the native numbering', () => {
    const page = loadCapturePage();
    assert.deepEqual(JSON.parse(page.run(`JSON.stringify([CaptureError.CAPTURE_INTERNAL_ERR,
        CaptureError.CAPTURE_APPLICATION_BUSY, CaptureError.CAPTURE_INVALID_ARGUMENT,
        CaptureError.CAPTURE_NO_MEDIA_FILES, CaptureError.CAPTURE_NOT_SUPPORTED])`)), [0, 1, 2, 3, 20]);
});

test('each capture queues one command with only the options it reads', () => {
    const cases = [
        ['navigator.device.capture.captureAudio(function () {}, null)', 'captureAudio', {}],
        ['navigator.device.capture.captureAudio(function () {}, null, { duration: 10, mode: "x" })', 'captureAudio',
            { duration: 10 }],
        ['navigator.device.capture.captureImage(function () {}, null, { mode: "image/png", duration: 3 })',
            'captureImage', { mode: 'image/png' }],
        ['navigator.device.capture.captureImage(function () {}, null, { mode: new ConfigurationData("image/jpeg") })',
            'captureImage', { mode: 'image/jpeg' }],
        ['navigator.device.capture.captureVideo(function () {}, null, { duration: 3 })', 'captureVideo', {}],
    ];
    for (const [script, action, options] of cases) {
        const page = loadCapturePage();
        page.run(script);
        const command = only(page);
        assert.equal(command.className, 'com.zarvel.capture', script);
        assert.equal(command.methodName, action, script);
        assert.equal(command.arguments.length, 1, script);
        assert.deepEqual(command.options, options, script);
    }
});

test('captured files become MediaFile objects, and their format data is asked for by path and type', async () => {
    const page = loadCapturePage();
    const files = page.run('navigator.device.capture.captureAudio({ duration: 3 })');
    const command = only(page);
    answer(page, command.arguments[0], true, [FILE], CAST);
    const [file] = await files;
    assert.equal(page.run('(function (f) { return f instanceof MediaFile; })')(file), true);
    assert.equal(file.name, 'audio_001.wav');
    assert.equal(file.lastModifiedDate.getTime(), 1765855200123, "a Date keeps whole milliseconds");
    assert.equal(file.size, 48044);

    const data = file.getFormatData();
    const asked = only(page);
    assert.equal(asked.methodName, 'getFormatData');
    assert.deepEqual(asked.arguments.slice(1), ['/run/app/audio_001.wav', 'audio/wav']);
    answer(page, asked.arguments[0], true, { codecs: null, bitrate: 128000, height: 0, width: 0, duration: 3 });
    const read = await data;
    assert.equal(page.run('(function (d) { return d instanceof MediaFileData; })')(read), true);
    assert.deepEqual({ ...read }, { codecs: null, bitrate: 128000, height: 0, width: 0, duration: 3 });

    // Without a type the native side looks it up; failures are CaptureError objects.
    file.type = null;
    const failed = file.getFormatData();
    const second = only(page);
    assert.deepEqual(second.arguments.slice(1), ['/run/app/audio_001.wav']);
    answer(page, second.arguments[0], false, { code: 2 });
    await assert.rejects(failed, (error) => error.code === 2 && error.constructor.name === 'CaptureError');
});

test('a limit captures one after the other; a cancel after the first keeps what was taken', async () => {
    const cases = [
        { name: 'all taken', answers: [[true, [FILE]], [true, [FILE]]], files: 2 },
        { name: 'cancelled after one', answers: [[true, [FILE]], [false, { code: 3 }]], files: 1 },
        { name: 'cancelled at once', answers: [[false, { code: 3 }]], code: 3 },
        { name: 'busy after one', answers: [[true, [FILE]], [false, { code: 1 }]], code: 1 },
    ];
    for (const c of cases) {
        const page = loadCapturePage();
        page.run(`var seen = null;
            navigator.device.capture.captureImage(function (files) { seen = { files: files.length }; },
                function (error) { seen = { code: error.code }; }, { limit: 2 });`);
        for (const [success, message] of c.answers) {
            const command = only(page);
            answer(page, command.arguments[0], success, message, success ? CAST : null);
        }
        assert.deepEqual(fetched(page), [], c.name);
        assert.deepEqual(JSON.parse(page.run('JSON.stringify(seen)')), c.files ? { files: c.files } : { code: c.code },
            c.name);
    }
});

test('the native side sets the supported modes; they are asked for once the native side is ready', () => {
    const page = loadCapturePage();
    page.run('Zarvel.onNativeReady();');
    const asked = fetched(page).filter((command) => command.methodName === 'getMediaModes');
    assert.equal(asked.length, 1);
    assert.equal(asked[0].className, 'com.zarvel.capture');
    page.run(`navigator.device.capture.setSupportedModes({"image":[{"type":"image/jpeg","height":0,"width":0},
        {"type":"image/png","height":0,"width":0}],"video":null,"audio":null});`);
    assert.deepEqual(JSON.parse(page.run(`JSON.stringify([navigator.device.capture.supportedImageModes,
        navigator.device.capture.supportedVideoModes, navigator.device.capture.supportedAudioModes])`)),
    [[{ type: 'image/jpeg', height: 0, width: 0 }, { type: 'image/png', height: 0, width: 0 }], [], []]);
});

test('mistakes are refused with the call named, before anything is queued', () => {
    const cases = [
        ['navigator.device.capture.captureAudio("yes")', /captureAudio: the success callback must be a function/],
        ['navigator.device.capture.captureImage(null, 4)', /captureImage: the failure callback must be a function/],
        ['navigator.device.capture.captureAudio(null, null, { duration: -1 })', /options.duration must be a number/],
        ['navigator.device.capture.captureVideo(null, null, { limit: 0 })', /options.limit must be a whole number/],
        ['navigator.device.capture.captureImage(null, null, { mode: 5 })', /options.mode must be a MIME type/],
        ['new MediaFile("a").getFormatData()', /MediaFile.getFormatData: the media file has no fullPath/],
    ];
    for (const [script, message] of cases) {
        const page = loadCapturePage();
        assert.throws(() => page.run(script), (e) => e.name === 'TypeError' && message.test(e.message), script);
        assert.deepEqual(fetched(page), [], script);
    }
});
