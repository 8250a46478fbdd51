'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, only, answer } = require('../test-support/page.js');

const library = (name) => fs.readFileSync(path.join(__dirname, '..', name), 'utf8');
const DOCS = '/home/u/.local/share/zarvel/app/Documents';

// zarvel.js, file.js and filetransfer.js in one fake page.
function loadTransferPage() {
    const page = loadPage();
    for (const name of ['file.js', 'filetransfer.js'])
        vm.runInContext(library(name), page.window, { filename: name });
    page.run('var seen = []; var transfer = new FileTransfer();');
    return page;
}

const seen = (page) => JSON.parse(page.run('JSON.stringify(seen)'));

test('upload queues the file, the server and the options, and the result arrives decoded', () => {
    const page = loadTransferPage();
    page.run(`var options = new FileUploadOptions('file', 'a.txt', 'text/plain', { a: 'x', __cookie: 'k=v' });
        transfer.upload('${DOCS}/a.txt', 'http://127.0.0.1:8080/up', function (r) {
            seen.push([r instanceof FileUploadResult, r.bytesSent, r.responseCode, r.response]); }, null, options);`);
    const command = only(page);
    assert.deepEqual(command, {
        className: 'com.zarvel.filetransfer', methodName: 'upload', arguments: [command.arguments[0]],
        options: { filePath: `${DOCS}/a.txt`, server: 'http://127.0.0.1:8080/up', fileKey: 'file',
                   fileName: 'a.txt', mimeType: 'text/plain', params: { a: 'x', __cookie: 'k=v' } },
    });
    page.run(answer(command.arguments[0], { response: 'caf%C3%A9%20&%20100%25', bytesSent: 321, responseCode: null },
                    { cast: 'navigator.fileTransfer._castUploadResult' }));
    assert.deepEqual(seen(page), [[true, 321, null, 'café & 100%']]);
});

test('upload without options leaves them out, so the native side writes its missing-value text', () => {
    const page = loadTransferPage();
    page.run(`transfer.upload('${DOCS}/a', 'http://127.0.0.1/up');`);
    assert.deepEqual(only(page).options, { filePath: `${DOCS}/a`, server: 'http://127.0.0.1/up' });
});

test('download answers a FileEntry of the stored file', () => {
    const page = loadTransferPage();
    page.run(`transfer.download('http://127.0.0.1/f', '${DOCS}/new/f.bin', function (e) {
        seen.push([e instanceof FileEntry, e.isFile, e.name, e.fullPath]); });`);
    const command = only(page);
    assert.deepEqual(command.arguments.slice(1), ['http://127.0.0.1/f', `${DOCS}/new/f.bin`]);
    assert.equal(command.methodName, 'download');
    page.run(answer(command.arguments[0], { isFile: true, isDirectory: false, name: 'f.bin',
                                            fullPath: `${DOCS}/new/f.bin` },
                    { cast: 'window.localFileSystem._castEntry' }));
    assert.deepEqual(seen(page), [[true, true, 'f.bin', `${DOCS}/new/f.bin`]]);
});

test('failures reach fail as FileTransferErrors with numeric codes', () => {
    const cases = [
        { code: '1', source: `${DOCS}/missing`, target: 'http://127.0.0.1/up', name: 'FILE_NOT_FOUND_ERR' },
        { code: '2', source: 'http://127.0.0.1/x', target: `${DOCS}/x`, name: 'INVALID_URL_ERR' },
        { code: '3', source: 'http://127.0.0.1/up', target: null, name: 'CONNECTION_ERR' },
    ];
    for (const c of cases) {
        const page = loadTransferPage();
        page.run(`transfer.download('a', 'b', null, function (e) {
            seen.push([e instanceof FileTransferError, e.code, e.code === FileTransferError.${c.name},
                       e.source, e.target]); });`);
        const id = only(page).arguments[0];
        page.run(answer(id, { code: c.code, source: c.source, target: c.target }, { success: false }));
        assert.deepEqual(seen(page), [[true, Number(c.code), true, c.source, c.target]], c.name);
    }
});

test('a callback that throws is reported on the console instead of escaping into the answer script', () => {
    const page = loadTransferPage();
    page.run(`transfer.upload('/a', 'http://127.0.0.1/up', function () { throw new Error('app bug'); });`);
    const id = only(page).arguments[0];
    page.run(answer(id, { response: 'ok', bytesSent: 1, responseCode: null },
                    { cast: 'navigator.fileTransfer._castUploadResult' }));
    assert.equal(page.errors.length, 1);
    assert.match(String(page.errors[0][0]), /file transfer: a callback threw/);
});
