'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, fetched, only, answer } = require('../test-support/page.js');

const FILE_LIBRARY = fs.readFileSync(path.join(__dirname, '..', 'file.js'), 'utf8');
const DOCS = '/home/u/.local/share/zarvel/app/Documents';
const TEMP = '/run/user/1000/zarvel/app';

// zarvel.js, then file.js, in one fake page; `before` runs in the page first (to stand in for browser globals).
function loadFilePage(before) {
    const page = loadPage();
    if (before)
        page.run(before);
    vm.runInContext(FILE_LIBRARY, page.window, { filename: 'file.js' });
    page.run('var seen = [];');
    return page;
}

const castError = (id, code) => answer(id, code, { cast: 'window.localFileSystem._castError', success: false });
const entry = (fullPath, isDirectory) => ({
    isFile: !isDirectory, isDirectory, name: fullPath.split('/').pop(), fullPath,
});
const seen = (page) => JSON.parse(page.run('JSON.stringify(seen)'));

// Requests the persistent file system and answers it; leaves `fs` in the page.
function persistent(page) {
    page.run('requestFileSystem(LocalFileSystem.PERSISTENT, 0, function (f) { window.fs = f; }, null);');
    const command = only(page);
    page.run(answer(command.arguments[0], { name: 'persistent', root: entry(DOCS, true) },
                    { cast: 'window.localFileSystem._castFS' }));
}

test('requestFileSystem queues the command and the cast gives a file system with a directory root', () => {
    const page = loadFilePage();
    page.run('requestFileSystem(LocalFileSystem.TEMPORARY, 1024, function (f) { window.got = f; }, null);');
    const command = only(page);
    assert.deepEqual(command, {
        className: 'com.zarvel.file', methodName: 'requestFileSystem',
        arguments: [command.arguments[0], 0, 1024], options: null,
    });
    page.run(answer(command.arguments[0], { name: 'temporary', root: entry(TEMP, true) },
                    { cast: 'window.localFileSystem._castFS' }));
    assert.equal(page.run('got.name'), 'temporary');
    assert.equal(page.run('got.root instanceof DirectoryEntry'), true);
    assert.equal(page.run('got.root.fullPath'), TEMP);
    assert.equal(page.run('got.root.filesystem === got'), true);
    assert.equal(page.run('LocalFileSystem.PERSISTENT'), 1);
});

test('errors reach the fail callback as FileError objects', () => {
    const page = loadFilePage();
    page.run(`resolveLocalFileSystemURI('file:///etc/passwd', null, function (e) {
        seen.push([e instanceof FileError, e.code, e.code === FileError.SECURITY_ERR]); });`);
    const command = only(page);
    assert.deepEqual(command.arguments.slice(1), ['file:///etc/passwd']);
    page.run(castError(command.arguments[0], 2));
    assert.deepEqual(seen(page), [[true, 2, true]]);
    assert.equal(page.run('FileError.PATH_EXISTS_ERR + new FileError(1).NOT_FOUND_ERR'), 13);
});

test('directory entries queue lookups with their own path and get entries of the right kind', () => {
    const page = loadFilePage();
    persistent(page);
    const cases = [
        { call: "fs.root.getFile('a.txt', {create: true}, ok, null)", method: 'getFile',
          args: [DOCS, 'a.txt'], options: { create: true }, answer: entry(`${DOCS}/a.txt`, false), kind: 'FileEntry' },
        { call: "fs.root.getDirectory('sub', null, ok, null)", method: 'getDirectory',
          args: [DOCS, 'sub'], options: null, answer: entry(`${DOCS}/sub`, true), kind: 'DirectoryEntry' },
        { call: 'fs.root.getParent(ok, null)', method: 'getParent',
          args: [DOCS], options: null, answer: entry(DOCS, true), kind: 'DirectoryEntry' },
    ];
    for (const c of cases) {
        page.run(`seen = []; var ok = function (e) {
            seen.push([e.constructor.name, e.isFile, e.isDirectory, e.name, e.fullPath, e.filesystem === fs]); };`);
        page.run(c.call);
        const command = only(page);
        assert.equal(command.methodName, c.method);
        assert.deepEqual(command.arguments.slice(1), c.args, c.method);
        assert.deepEqual(command.options, c.options, c.method);
        page.run(answer(command.arguments[0], c.answer, { cast: 'window.localFileSystem._castEntry' }));
        assert.deepEqual(seen(page), [[c.kind, c.answer.isFile, c.answer.isDirectory, c.answer.name,
                                       c.answer.fullPath, true]], c.method);
    }
});

test('a reader lists entries, and metadata comes with Date members', () => {
    const page = loadFilePage();
    persistent(page);
    page.run(`fs.root.createReader().readEntries(function (list) {
        seen.push(list.map(function (e) { return [e.constructor.name, e.name]; })); }, null);`);
    let command = only(page);
    assert.deepEqual(command.arguments.slice(1), [DOCS]);
    page.run(answer(command.arguments[0], [entry(`${DOCS}/a.txt`, false), entry(`${DOCS}/sub`, true)],
                    { cast: 'window.localFileSystem._castEntries' }));
    assert.deepEqual(seen(page), [[['FileEntry', 'a.txt'], ['DirectoryEntry', 'sub']]]);

    page.run(`seen = []; fs.root.getMetadata(function (m) {
        seen.push([m instanceof Metadata, m.modificationTime instanceof Date, m.modificationTime.getTime()]); });`);
    command = only(page);
    page.run(answer(command.arguments[0], { modificationTime: 1700000000123.5 },
                    { cast: 'window.localFileSystem._castDate' }));
    assert.deepEqual(seen(page), [[true, true, 1700000000123]]);

    page.run(`seen = []; new FileEntry('a.txt', '${DOCS}/a.txt').file(function (f) {
        seen.push([f instanceof Zarvel.files.File, f.name, f.size, f.type, f.lastModifiedDate.getTime()]); });`);
    command = only(page);
    assert.equal(command.methodName, 'getFileMetadata');
    page.run(answer(command.arguments[0], { size: 5, fullPath: `${DOCS}/a.txt`, type: '', name: 'a.txt',
                                            lastModifiedDate: 1000 }, { cast: 'window.localFileSystem._castDate' }));
    assert.deepEqual(seen(page), [[true, 'a.txt', 5, '', 1000]]);
});

test('copy, move and remove send the source, the new name and the destination folder', () => {
    const page = loadFilePage();
    persistent(page);
    page.run(`var a = new FileEntry('a.txt', '${DOCS}/a.txt');`);
    const cases = [
        { call: "a.copyTo(fs.root, 'b.txt', ok, null)", method: 'copyTo', args: [`${DOCS}/a.txt`, 'b.txt'],
          options: { fullPath: DOCS } },
        { call: 'a.moveTo(fs.root, undefined, ok, null)', method: 'moveTo', args: [`${DOCS}/a.txt`, null],
          options: { fullPath: DOCS } },
        { call: 'a.moveTo(null, "c.txt", ok, null)', method: 'moveTo', args: [`${DOCS}/a.txt`, 'c.txt'], options: {} },
        { call: 'a.remove(ok, null)', method: 'remove', args: [`${DOCS}/a.txt`], options: null },
        { call: 'fs.root.removeRecursively(ok, null)', method: 'removeRecursively', args: [DOCS], options: null },
    ];
    for (const c of cases) {
        page.run('var ok = function () {};');
        page.run(c.call);
        const command = only(page);
        assert.equal(command.methodName, c.method);
        assert.deepEqual(command.arguments.slice(1), c.args, c.call);
        assert.deepEqual(command.options, c.options, c.call);
    }
    // Removal's success callback takes no argument.
    page.run('a.remove(function () { seen.push(arguments.length); }, null);');
    page.run(answer(only(page).arguments[0], 'OK'));
    assert.deepEqual(seen(page), [0]);
    assert.equal(page.run("new FileEntry('a b#1.txt', '/d/a b#1.txt').toURI()"), 'file:///d/a%20b#1.txt');
});

test('FileReader reads text percent-escaped by the native side, and data URLs as they come', () => {
    const cases = [
        { method: 'readAsText', action: 'readFile', message: 'a%20b%25%C3%A9', result: 'a b%\u00e9',
          events: ['loadstart', 'load', 'loadend'] },
        { method: 'readAsText', action: 'readFile', message: null, error: 5,
          events: ['loadstart', 'error', 'loadend'] },
        { method: 'readAsDataURL', action: 'readAsDataURL', message: 'data:text/plain;base64,aGk=',
          result: 'data:text/plain;base64,aGk=', events: ['loadstart', 'load', 'loadend'] },
        { method: 'readAsDataURL', action: 'readAsDataURL', code: 4, error: 4,
          events: ['loadstart', 'error', 'loadend'] },
    ];
    for (const c of cases) {
        const page = loadFilePage();
        page.run(`var reader = new FileReader();
            ['loadstart', 'load', 'error', 'loadend'].forEach(function (t) {
                reader['on' + t] = function (e) { seen.push(e.type); }; });
            reader.${c.method}(new FileEntry('f.txt', '${DOCS}/f.txt'));`);
        assert.equal(page.run('reader.readyState'), 1);
        const command = only(page);
        assert.equal(command.methodName, c.action);
        assert.equal(command.arguments[1], `${DOCS}/f.txt`);
        page.run(c.code ? castError(command.arguments[0], c.code) : answer(command.arguments[0], c.message));
        assert.deepEqual(seen(page), c.events, c.method);
        assert.equal(page.run('reader.readyState'), 2);
        if (c.error)
            assert.equal(page.run('reader.error.code'), c.error);
        else
            assert.equal(page.run('reader.result'), c.result);
    }
});

test('with the web process reading bytes, reads ask for the place and build the text from the bytes', () => {
    const TEXT = 'h\u00e9 \ud83d\ude00';
    const cases = [
        { method: 'readAsDataURL', action: 'readAsDataURL', place: { path: '/real/f.txt', type: 'text/plain' },
          bytes: Array.from(Buffer.from('hi')), result: 'data:text/plain;base64,aGk=', events: ['loadstart', 'load', 'loadend'] },
        { method: 'readAsText', action: 'readFile', place: { path: '/real/f.txt' },
          bytes: Array.from(Buffer.from('\ufeff' + TEXT)), result: '\ufeff' + TEXT, events: ['loadstart', 'load', 'loadend'] },
        { method: 'readAsText', action: 'readFile', place: { path: '/real/f.bin' }, bytes: [0xff, 0xfe, 0x00],
          error: 5, events: ['loadstart', 'error', 'loadend'] },
        { method: 'readAsDataURL', action: 'readAsDataURL', place: { path: '/etc/x.txt', type: 'text/plain' },
          bytes: 'outside', error: 2, events: ['loadstart', 'error', 'loadend'] },
        { method: 'readAsText', action: 'readFile', place: { path: '/real/gone.txt' }, bytes: 'missing',
          error: 1, events: ['loadstart', 'error', 'loadend'] },
        { method: 'readAsDataURL', action: 'readAsDataURL', place: { path: '/real/big.jpg', type: 'image/jpeg' },
          bytes: 'too-large', error: 4, events: ['loadstart', 'error', 'loadend'] },
    ];
    for (const c of cases) {
        const page = loadFilePage();
        page.window.TextDecoder = TextDecoder;
        page.window.btoa = (text) => Buffer.from(text, 'latin1').toString('base64');
        page.window.bytesAsked = [];
        page.window.bytesAnswer = c.bytes;
        page.run(`window.zarvelFileBytes = function (p) {
            bytesAsked.push(p);
            return typeof bytesAnswer === 'string' ? bytesAnswer : new Uint8Array(bytesAnswer);
        };`);
        page.run(`var reader = new FileReader();
            ['loadstart', 'load', 'error', 'loadend'].forEach(function (t) {
                reader['on' + t] = function (e) { seen.push(e.type); }; });
            reader.${c.method}(new FileEntry('f.txt', '${DOCS}/f.txt'));`);
        const command = only(page);
        assert.equal(command.methodName, c.action);
        assert.equal(command.arguments[1], `${DOCS}/f.txt`);
        assert.deepEqual(command.options, { bytes: true });
        page.run(answer(command.arguments[0], c.place));
        assert.deepEqual(Array.from(page.window.bytesAsked), [c.place.path]);
        assert.deepEqual(seen(page), c.events, `${c.method} ${c.place.path}`);
        if (c.error)
            assert.equal(page.run('reader.error.code'), c.error, c.place.path);
        else
            assert.equal(page.run('reader.result'), c.result);
    }
});

test('an aborted read ignores its late answer, and a second read while loading throws', () => {
    const page = loadFilePage();
    page.run(`var reader = new FileReader(); reader.onload = function () { seen.push('load'); };
        reader.onabort = function () { seen.push('abort'); };
        reader.readAsText('${DOCS}/f.txt');`);
    assert.throws(() => page.run(`reader.readAsText('${DOCS}/f.txt')`), (e) => e.code === 7);
    const command = only(page);
    page.run('reader.abort();');
    page.run(answer(command.arguments[0], 'late'));
    assert.deepEqual(seen(page), ['abort']);
    assert.equal(page.run('reader.error.code'), 3);
    assert.equal(page.run('reader.result'), null);
});

test('FileReader hands real blobs to the browser reader', () => {
    const page = loadFilePage(`window.FileReader = function () { this.readyState = 0; };
        window.FileReader.prototype.readAsText = function (blob) {
            this.readyState = 2; this.result = 'browser:' + blob.text; this.onload(); this.onloadend(); };`);
    page.run(`var reader = new FileReader(); reader.onload = function (e) { seen.push([e.type, reader.result]); };
        reader.readAsText({ text: 'x' });`);
    assert.deepEqual(seen(page), [['load', 'browser:x']]);
    assert.deepEqual(fetched(page), []);
});

test('FileWriter writes at its position and truncates, keeping position and length in step', () => {
    const page = loadFilePage();
    page.run(`new FileEntry('w.txt', '${DOCS}/w.txt').createWriter(function (w) { window.writer = w; }, null);`);
    let command = only(page);
    page.run(answer(command.arguments[0], { size: 6, fullPath: `${DOCS}/w.txt`, type: '', name: 'w.txt',
                                            lastModifiedDate: 0 }, { cast: 'window.localFileSystem._castDate' }));
    assert.equal(page.run('writer.length'), 6);
    page.run(`['writestart', 'write', 'error', 'writeend'].forEach(function (t) {
        writer.addEventListener(t, function (e) { seen.push(e.type); }); });`);

    page.run('writer.seek(-4); writer.write("XY");');
    assert.throws(() => page.run('writer.write("again")'), (e) => e.code === 7);
    command = only(page);
    assert.deepEqual(command.arguments.slice(1), [`${DOCS}/w.txt`, 'XY', 2]);
    page.run(answer(command.arguments[0], 2));
    assert.deepEqual(JSON.parse(page.run('JSON.stringify([writer.position, writer.length, writer.readyState])')),
                     [4, 4, 2]);

    page.run('writer.truncate(1);');
    command = only(page);
    assert.deepEqual(command.arguments.slice(1), [`${DOCS}/w.txt`, 1]);
    page.run(answer(command.arguments[0], 1));
    assert.deepEqual(JSON.parse(page.run('JSON.stringify([writer.position, writer.length])')), [1, 1]);

    page.run('writer.write("");');
    page.run(castError(only(page).arguments[0], 9));
    assert.equal(page.run('writer.error.code'), 9);
    assert.deepEqual(seen(page), ['writestart', 'write', 'writeend', 'writestart', 'write', 'writeend',
                                  'writestart', 'error', 'writeend']);
});

test('seek stays within the file', () => {
    const page = loadFilePage();
    page.run(`var w = new FileWriter({ fullPath: '${DOCS}/w.txt', size: 10 });`);
    for (const [offset, position] of [[3, 3], [25, 10], [-4, 6], [-30, 0]]) {
        page.run(`w.seek(${offset});`);
        assert.equal(page.run('w.position'), position, String(offset));
    }
});

test('a cast leaves a result it cannot read alone', () => {
    const page = loadFilePage();
    for (const name of ['_castFS', '_castEntry', '_castEntries', '_castDate']) {
        assert.equal(page.run(`JSON.stringify(window.localFileSystem.${name}({status: 1, message: null}))`),
                     '{"status":1,"message":null}', name);
    }
});

test('without callbacks the file operations answer Promises of what the callbacks would get', async () => {
    const page = loadFilePage();
    page.run(`var got = [];
        var asked = requestFileSystem(LocalFileSystem.PERSISTENT, 0);
        asked.then(function (f) { got.push(f.root.fullPath); return f.root.getFile('gone.txt'); })
             .catch(function (e) { got.push('FileError ' + e.code); });
        var callbackForm = requestFileSystem(LocalFileSystem.PERSISTENT, 0, function () {});`);
    assert.equal(page.run('callbackForm'), undefined, 'the callback form answers nothing, as before');
    const [first] = fetched(page);
    page.run(answer(first.arguments[0], { name: 'persistent', root: entry(DOCS, true) },
                    { cast: 'window.localFileSystem._castFS' }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    const getFile = only(page);
    assert.equal(getFile.methodName, 'getFile');
    page.run(castError(getFile.arguments[0], 1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(got)')), [DOCS, 'FileError 1']);
});
