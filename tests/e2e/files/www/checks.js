// The page's file API (file.js over "com.zarvel.file") in the real web view, on the run's
// own data folder. Each check works in a folder of its own, so they can run side by side.
'use strict';

function describe(error) {
    if (error instanceof FileError)
        return 'FileError ' + error.code;
    return String(error && error.message || error);
}

function fileSystem(type) {
    return new Promise(function (resolve, reject) { requestFileSystem(type, 0, resolve, reject); });
}

function directory(parent, name) {
    return new Promise(function (resolve, reject) {
        parent.getDirectory(name, { create: true }, resolve, reject);
    });
}

function file(parent, name, options) {
    return new Promise(function (resolve, reject) { parent.getFile(name, options, resolve, reject); });
}

function call(entry, method) {
    var rest = Array.prototype.slice.call(arguments, 2);
    return new Promise(function (resolve, reject) { entry[method].apply(entry, rest.concat([resolve, reject])); });
}

// Writes each text in turn with one writer; resolves with the writer.
function write(entry, texts) {
    return call(entry, 'createWriter').then(function (writer) {
        return texts.reduce(function (done, text) {
            return done.then(function () {
                return new Promise(function (resolve, reject) {
                    writer.onwriteend = function () { writer.error ? reject(writer.error) : resolve(writer); };
                    writer.write(text);
                });
            });
        }, Promise.resolve());
    });
}

function read(method, what) {
    return new Promise(function (resolve, reject) {
        var reader = new FileReader();
        reader.onloadend = function () { reader.error ? reject(reader.error) : resolve(reader.result); };
        reader[method](what);
    });
}

// Resolves when the step fails with the FileError code; rejects when it does anything else.
function failsWith(code, step) {
    return step().then(function () {
        throw new Error('succeeded, expected FileError ' + code);
    }, function (error) {
        if (!(error instanceof FileError) || error.code !== code)
            throw new Error('failed with ' + describe(error) + ', expected FileError ' + code);
    });
}

function utf8Length(text) {
    return new TextEncoder().encode(text).length;
}

function base64OfUtf8(text) {
    var bytes = new TextEncoder().encode(text);
    var binary = '';
    bytes.forEach(function (b) { binary += String.fromCharCode(b); });
    return btoa(binary);
}

function check(name, steps) {
    E2E.check(name, function (t) {
        steps(t).then(function () { t.pass(); }, function (error) { t.fail(describe(error)); });
    });
}

check('both file systems have their own root without a trailing slash', async function (t) {
    var temporary = await fileSystem(LocalFileSystem.TEMPORARY);
    var persistent = await fileSystem(LocalFileSystem.PERSISTENT);
    t.equal([temporary.name, persistent.name], ['temporary', 'persistent'], 'names');
    [temporary, persistent].forEach(function (fs) {
        t.ok(fs.root.isDirectory && fs.root.fullPath.charAt(0) === '/', 'root ' + fs.root.fullPath);
        t.ok(!/\/$/.test(fs.root.fullPath), 'trailing slash in ' + fs.root.fullPath);
    });
    t.ok(temporary.root.fullPath !== persistent.root.fullPath, 'one root for both');
    var parent = await call(persistent.root, 'getParent');
    t.equal(parent.fullPath, persistent.root.fullPath, 'the root is its own parent');
});

check('a written file reads back as text and as a data URL', async function (t) {
    var fs = await fileSystem(LocalFileSystem.PERSISTENT);
    var folder = await directory(fs.root, 'written');
    var entry = await file(folder, 'notes.txt', { create: true });
    t.equal(entry.fullPath, folder.fullPath + '/notes.txt', 'fullPath');
    var first = 'h\u00e9llo w\u00f6rld \u2713 100% "quoted" </script>';
    var second = '\n\u2028second line';
    var writer = await write(entry, [first, second]);
    t.equal(writer.length, utf8Length(first + second), 'writer length');

    var described = await call(entry, 'file');
    t.equal([described.name, described.size], ['notes.txt', utf8Length(first + second)], 'file');
    t.ok(described.lastModifiedDate instanceof Date, 'lastModifiedDate is a Date');
    t.equal(await read('readAsText', described), first + second, 'text');
    t.equal(await read('readAsDataURL', entry), 'data:text/plain;base64,' + base64OfUtf8(first + second), 'data URL');

    // A write at a position keeps the bytes before it and replaces the rest.
    var rewriter = await call(entry, 'createWriter');
    await new Promise(function (resolve, reject) {
        rewriter.onwriteend = function () { rewriter.error ? reject(rewriter.error) : resolve(); };
        rewriter.seek(1);
        rewriter.write('ALLO');
    });
    t.equal(await read('readAsText', entry), 'hALLO', 'text after a write at 1');
});

check('readEntries lists what a folder holds', async function (t) {
    var fs = await fileSystem(LocalFileSystem.TEMPORARY);
    var folder = await directory(fs.root, 'listed');
    await file(folder, 'a.txt', { create: true });
    await file(folder, 'b.txt', { create: true });
    await directory(folder, 'sub');
    var entries = await call(folder.createReader(), 'readEntries');
    var seen = entries.map(function (e) { return [e.name, e.isFile, e.isDirectory, e.fullPath]; })
        .sort(function (x, y) { return x[0] < y[0] ? -1 : 1; });
    t.equal(seen, [['a.txt', true, false, folder.fullPath + '/a.txt'],
                   ['b.txt', true, false, folder.fullPath + '/b.txt'],
                   ['sub', false, true, folder.fullPath + '/sub']], 'entries');
    t.ok(entries[0] instanceof FileEntry || entries[0] instanceof DirectoryEntry, 'entries are cast');
});

check('copy keeps the source and never replaces; move takes the source away', async function (t) {
    var fs = await fileSystem(LocalFileSystem.PERSISTENT);
    var folder = await directory(fs.root, 'copied');
    var target = await directory(folder, 'target');
    var source = await file(folder, 'source.txt', { create: true });
    await write(source, ['payload']);

    var copy = await call(source, 'copyTo', folder, 'copy.txt');
    t.equal(copy.fullPath, folder.fullPath + '/copy.txt', 'copy path');
    t.equal(await read('readAsText', copy), 'payload', 'copy content');
    t.equal(await read('readAsText', source), 'payload', 'source after the copy');
    await failsWith(FileError.INVALID_MODIFICATION_ERR, function () { return call(source, 'copyTo', folder, 'copy.txt'); });

    var moved = await call(source, 'moveTo', target, 'moved.txt');
    t.equal(moved.fullPath, target.fullPath + '/moved.txt', 'moved path');
    t.equal(await read('readAsText', moved), 'payload', 'moved content');
    await failsWith(FileError.NOT_FOUND_ERR, function () { return file(folder, 'source.txt', { create: false }); });
    await failsWith(FileError.INVALID_MODIFICATION_ERR, function () { return call(folder, 'copyTo', target, 'inside'); });
});

check('remove takes files and empty folders; removeRecursively takes a tree', async function (t) {
    var fs = await fileSystem(LocalFileSystem.TEMPORARY);
    var folder = await directory(fs.root, 'removed');
    var lone = await file(folder, 'lone.txt', { create: true });
    await call(lone, 'remove');
    await failsWith(FileError.NOT_FOUND_ERR, function () { return file(folder, 'lone.txt', { create: false }); });

    var full = await directory(folder, 'full');
    await file(full, 'inside.txt', { create: true });
    await failsWith(FileError.INVALID_MODIFICATION_ERR, function () { return call(full, 'remove'); });
    await call(full, 'removeRecursively');
    t.equal(await call(folder.createReader(), 'readEntries'), [], 'entries left');
    await failsWith(FileError.NO_MODIFICATION_ALLOWED_ERR, function () { return call(fs.root, 'removeRecursively'); });
});

// Where the web process hands the page file contents as bytes, it judges the place itself: a
// page that asks it directly, past the plugin, gets nothing from outside the app's folders.
check('the bytes of files outside the app folders are refused where they are read', async function (t) {
    if (typeof window.zarvelFileBytes !== 'function') {
        t.equal(typeof window.zarvelFileBytes, 'undefined', 'no byte reader on the signal path');
        return;
    }
    var fs = await fileSystem(LocalFileSystem.PERSISTENT);
    var inside = await file(fs.root, 'bytes.txt', { create: true });
    await write(inside, ['h\u00e9']);
    var bytes = window.zarvelFileBytes(fs.root.fullPath + '/bytes.txt');
    t.equal(Array.prototype.slice.call(bytes), [0x68, 0xc3, 0xa9], 'bytes inside');
    t.equal(window.zarvelFileBytes('/etc/hostname'), 'outside', '/etc/hostname');
    t.equal(window.zarvelFileBytes(fs.root.fullPath + '/../../outside.txt'), 'outside', 'beside the root');
    t.equal(window.zarvelFileBytes(fs.root.fullPath + '/missing.txt'), 'missing', 'missing');
});

check('paths outside the app folders fail with SECURITY_ERR', async function (t) {
    var fs = await fileSystem(LocalFileSystem.PERSISTENT);
    var elsewhere = new DirectoryEntry('etc', '/etc');
    var outside = [
        ['create beside the root', function () { return file(fs.root, '../escape.txt', { create: true }); }],
        ['a folder elsewhere', function () { return file(elsewhere, 'hostname', { create: false }); }],
        ['a file URL elsewhere', function () {
            return new Promise(function (resolve, reject) {
                resolveLocalFileSystemURI('file:///etc/hostname', resolve, reject);
            });
        }],
        ['reading elsewhere', function () { return read('readAsText', '/etc/hostname'); }],
        ['reading elsewhere as a data URL', function () { return read('readAsDataURL', '/etc/zarvel-outside.txt'); }],
        ['writing beside the root', function () {
            return new Promise(function (resolve, reject) {
                var writer = new FileWriter({ fullPath: fs.root.fullPath + '/../escape.txt' });
                writer.onwriteend = function () { writer.error ? reject(writer.error) : resolve(); };
                writer.write('should not be written');
            });
        }],
        ['listing elsewhere', function () { return call(elsewhere.createReader(), 'readEntries'); }]
    ];
    for (var i = 0; i < outside.length; i++) {
        try {
            await failsWith(FileError.SECURITY_ERR, outside[i][1]);
        } catch (e) {
            throw new Error(outside[i][0] + ': ' + describe(e));
        }
    }
});
