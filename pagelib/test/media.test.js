'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, fetched, answer } = require('../test-support/page.js');

const MEDIA = fs.readFileSync(path.join(__dirname, '..', 'media.js'), 'utf8');

function loadMediaPage() {
    const page = loadPage();
    vm.runInContext(MEDIA, page.window, { filename: 'media.js' });
    page.run('var seen = []; function note() { seen.push(Array.prototype.slice.call(arguments)); }');
    return page;
}

function seen(page) {
    return JSON.parse(page.run('JSON.stringify(seen)'));
}

test('each call queues its command with the media id first and the source where the native side reads it', () => {
    const cases = [
        ['m.play()', 'play', ['SRC'], null],
        ['m.play({ numberOfLoops: 0 })', 'play', ['SRC'], { numberOfLoops: 0 }],
        ['m.play({ numberOfLoops: 2.7 })', 'play', ['SRC'], { numberOfLoops: 2 }],
        ['m.pause()', 'pause', [], null],
        ['m.stop()', 'stop', [], null],
        ['m.seekTo(1500)', 'seekTo', ['SRC', 1500], null],
        ['m.startRecord()', 'startAudioRecord', ['SRC'], null],
        ['m.stopRecord()', 'stopAudioRecord', [], null],
        ['m.release()', 'release', [], null],
        ['m.getCurrentPosition(note)', 'getCurrentPosition', [], null],
        ['m.prepare(note)', 'prepare', ['SRC'], null],
    ];
    for (const [script, action, rest, options] of cases) {
        const page = loadMediaPage();
        page.run('var m = new Media("documents://a.wav");');
        page.run(script);
        const [command] = fetched(page);
        const id = page.run('m.id');
        assert.equal(command.className, 'com.zarvel.media', script);
        assert.equal(command.methodName, action, script);
        assert.deepEqual(command.arguments.slice(1),
            [id, ...rest.map((value) => (value === 'SRC' ? 'documents://a.wav' : value))], script);
        assert.deepEqual(command.options, options, script);
    }
});

test('status reports reach the callbacks; stopping also calls the success callback', () => {
    const page = loadMediaPage();
    page.run(`var m = new Media('a.wav', function () { note('success'); }, function (e) { note('error', e.code, e.message,
        e instanceof MediaError); }, function (state) { note('status', state); });`);
    const id = page.run('m.id');
    page.run(`Zarvel.Media.onStatus("${id}",2,2.346);\nZarvel.Media.onStatus("${id}",1,2);`);
    page.run(`Zarvel.Media.onStatus("${id}",3,1.500000);`);
    page.run(`Zarvel.Media.onStatus("${id}",1,4);`);
    page.run(`Zarvel.Media.onStatus("${id}",9,{"code":1,"message":"Cannot use audio file from resource 'a.wav'"});`);
    page.run(`Zarvel.Media.onStatus("other",1,2);`);
    assert.deepEqual(seen(page), [['status', 2], ['status', 4], ['success'],
        ['error', 1, "Cannot use audio file from resource 'a.wav'", true]]);
    assert.equal(page.run('m.getDuration()'), 2.346);
    // Released objects hear nothing more.
    page.run('m.release()');
    page.run(`Zarvel.Media.onStatus("${id}",1,2);`);
    assert.equal(seen(page).length, 4);
    assert.deepEqual(page.errors, []);
});

test('getCurrentPosition and prepare answer a Promise without callbacks', async () => {
    const page = loadMediaPage();
    page.run('var m = new Media("a.wav"); var p = m.getCurrentPosition(); var q = m.prepare();');
    const [position, prepare] = fetched(page);
    page.run(answer(position.arguments[0], 1.25));
    page.run(answer(prepare.arguments[0], 'OK'));
    assert.equal(await page.run('p'), 1.25);
    assert.equal(await page.run('q'), 'OK');
    assert.equal(page.run('m.getCurrentPosition(note)'), undefined);
});

test('bad arguments are refused before anything is queued', () => {
    const cases = [
        'new Media("")',
        'new Media(5)',
        'Media("a.wav")',
        'new Media("a.wav", "not a function")',
        'new Media("a.wav", null, null, 7)',
        'new Media("a.wav").seekTo("10")',
        'new Media("a.wav").seekTo(-1)',
        'new Media("a.wav").play({ numberOfLoops: -2 })',
        'new Media("a.wav").play({ numberOfLoops: "2" })',
        'new Media("a.wav").getCurrentPosition(42)',
    ];
    for (const script of cases) {
        const page = loadMediaPage();
        assert.throws(() => page.run(script), (e) => e.name === 'TypeError', script);
        assert.deepEqual(fetched(page), [], script);
    }
});

test('a callback that throws is reported and the others still run', () => {
    const page = loadMediaPage();
    page.run(`var m = new Media('a.wav', function () { note('success'); }, null,
        function () { throw new Error('boom'); });`);
    page.run(`Zarvel.Media.onStatus(m.id,1,4);`);
    assert.deepEqual(seen(page), [['success']]);
    assert.equal(page.errors.length, 1);
});

test('every media object gets its own id', () => {
    const page = loadMediaPage();
    page.run('var ids = [new Media("a").id, new Media("a").id, new Media("b").id];');
    const ids = JSON.parse(page.run('JSON.stringify(ids)'));
    assert.equal(new Set(ids).size, 3);
    for (const id of ids)
        assert.match(id, /^[A-Za-z0-9._-]+$/);
});
