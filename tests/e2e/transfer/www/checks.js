// Upload and download from the page (filetransfer.js over "com.zarvel.filetransfer") in the
// real web view, against servers the run starts on loopback (see config.js, written by
// run-transfer.sh): 127.0.0.1 is in the whitelist, 127.0.0.2 is not.
'use strict';

function describe(error) {
    if (error instanceof FileTransferError)
        return 'FileTransferError ' + error.code + ' (' + error.source + ' -> ' + error.target + ')';
    if (error instanceof FileError)
        return 'FileError ' + error.code;
    return String(error && error.message || error);
}

function check(name, body) {
    E2E.check(name, function (t) {
        body(t).then(function () { t.pass(); }, function (error) { t.fail(describe(error)); });
    });
}

function promised(fn) {
    return new Promise(function (resolve, reject) { fn(resolve, reject); });
}

function documents() {
    return promised(function (ok, fail) { requestFileSystem(LocalFileSystem.PERSISTENT, 0, ok, fail); })
        .then(function (fs) { return fs.root; });
}

function writeText(folder, name, text) {
    return promised(function (ok, fail) { folder.getFile(name, { create: true }, ok, fail); }).then(function (entry) {
        return promised(function (ok, fail) { entry.createWriter(ok, fail); }).then(function (writer) {
            return promised(function (ok, fail) {
                writer.onwriteend = function () { writer.error ? fail(writer.error) : ok(entry); };
                writer.write(text);
            });
        });
    });
}

function readText(entry) {
    return promised(function (ok, fail) {
        var reader = new FileReader();
        reader.onloadend = function () { reader.error ? fail(reader.error) : ok(reader.result); };
        reader.readAsText(entry);
    });
}

// Some 300 kB of text with characters outside ASCII, so that every byte has to arrive as it was.
function payload() {
    var line = 'Zarvel transfer \u00e9\u00e8\u00fc \u65e5\u672c \u2028 "quoted" & 100%\n';
    var text = '';
    for (var i = 0; i < 5000; ++i)
        text += i + ' ' + line;
    return text;
}

check('a file written with the file API goes up and comes back down unchanged', async function (t) {
    var root = await documents();
    var text = payload();
    var source = await writeText(root, 'outgoing.txt', text);
    var transfer = new FileTransfer();

    var options = new FileUploadOptions('upload', 'outgoing.txt', 'text/plain',
                                        { note: 'round trip', count: 3, __cookie: 'e2e=1' });
    var result = await promised(function (ok, fail) {
        transfer.upload(source.fullPath, TRANSFER.server + '/upload', ok, fail, options);
    });
    t.ok(result instanceof FileUploadResult, 'an upload result');
    var received = JSON.parse(result.response);
    t.equal(received.fileKey, 'upload', 'file key');
    t.equal(received.fileName, 'outgoing.txt', 'file name');
    t.equal(received.contentType, 'text/plain', 'part type');
    t.equal(received.fields, { count: '3', note: 'round trip' }, 'form fields');
    t.equal(received.cookie, 'e2e=1', 'cookie header');
    t.equal(received.userAgent, navigator.userAgent, 'the page\'s user agent');
    t.ok(result.bytesSent > received.size, 'bytesSent counts the whole form');
    t.equal(result.responseCode, null, 'responseCode');

    var target = root.fullPath + '/incoming/copy.txt';
    var entry = await promised(function (ok, fail) {
        transfer.download(TRANSFER.server + '/files/outgoing.txt', target, ok, fail);
    });
    t.ok(entry instanceof FileEntry, 'a file entry');
    t.equal([entry.name, entry.fullPath], ['copy.txt', target], 'entry');
    t.ok(await readText(entry) === text, 'the downloaded text equals the uploaded one');
});

check('a download from a host outside the whitelist fails and stores nothing', async function (t) {
    var root = await documents();
    var target = root.fullPath + '/refused/never.txt';
    var transfer = new FileTransfer();
    var error = await promised(function (ok, fail) {
        transfer.download(TRANSFER.refused + '/files/anything', target, function () { fail('it succeeded'); }, ok);
    });
    t.ok(error instanceof FileTransferError, describe(error));
    t.equal([error.code, error.source, error.target],
            [FileTransferError.INVALID_URL_ERR, TRANSFER.refused + '/files/anything', target], 'error');
    var stored = await promised(function (ok) {
        root.getFile('refused/never.txt', { create: false }, function () { ok(true); }, function () { ok(false); });
    });
    t.equal(stored, false, 'a file at the target');
});

check('an upload to a server that is not there fails with a connection error', async function (t) {
    var root = await documents();
    var source = await writeText(root, 'lonely.txt', 'nobody listens');
    var error = await promised(function (ok, fail) {
        new FileTransfer().upload(source.fullPath, TRANSFER.closed + '/upload', function () { fail('it succeeded'); }, ok);
    });
    t.equal([error.code, error.source, error.target],
            [FileTransferError.CONNECTION_ERR, TRANSFER.closed + '/upload', source.fullPath], 'error');
});
