// Times the file API end to end in the real web view: readAsDataURL of the file the bench
// script put into the documents folder ("big.jpg"), and a 1 MiB write at position 0. Each span runs from the call to its load / writeend
// event. Warm-up runs are not reported. The page reports one line, "BENCH-RESULT {json}",
// and ends the app (exit code 1 when an answer was wrong).
'use strict';

var WARMUP = 2;
var RUNS = 9;
var WRITE_BYTES = 1024 * 1024;

function fail(why) {
    console.log('BENCH-FAILED ' + why);
    Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [1]);
}

function timeRuns(count, once, done) {
    var times = [];
    (function next() {
        if (times.length === count)
            return done(times);
        var started = performance.now();
        once(function () {
            times.push(performance.now() - started);
            setTimeout(next, 50);
        });
    })();
}

function readOnce(entry, length) {
    return function (then) {
        var reader = new FileReader();
        reader.onloadend = function () {
            if (reader.error)
                return fail('readAsDataURL: FileError ' + reader.error.code);
            if (reader.result.length !== length)
                return fail('data URL of ' + reader.result.length + ' characters, expected ' + length);
            then();
        };
        reader.readAsDataURL(entry);
    };
}

function writeOnce(writer, text) {
    return function (then) {
        writer.onwriteend = function () {
            if (writer.error)
                return fail('write: FileError ' + writer.error.code);
            if (writer.length !== text.length)
                return fail('wrote ' + writer.length + ' bytes, expected ' + text.length);
            then();
        };
        writer.seek(0);
        writer.write(text);
    };
}

function measure(once, done) {
    timeRuns(WARMUP, once, function () { timeRuns(RUNS, once, done); });
}

function run(fs, big, bytes) {
    var urlLength = 'data:image/jpeg;base64,'.length + 4 * Math.ceil(bytes / 3);
    var text = new Array(WRITE_BYTES / 64 + 1).join('0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/');
    fs.root.getFile('write.txt', { create: true }, function (target) {
        target.createWriter(function (writer) {
            measure(readOnce(big, urlLength), function (readMs) {
                measure(writeOnce(writer, text), function (writeMs) {
                    console.log('BENCH-RESULT ' + JSON.stringify({
                        fileBytes: bytes, dataURLLength: urlLength, writeBytes: text.length,
                        readAsDataURLMs: readMs, writeMs: writeMs
                    }));
                    Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [0]);
                });
            });
        }, function (e) { fail('createWriter: FileError ' + e.code); });
    }, function (e) { fail('write.txt: FileError ' + e.code); });
}

document.addEventListener('deviceready', function () {
    requestFileSystem(LocalFileSystem.PERSISTENT, 0, function (fs) {
        fs.root.getFile('big.jpg', { create: false }, function (big) {
            big.file(function (file) { run(fs, big, file.size); },
                     function (e) { fail('big.jpg metadata: FileError ' + e.code); });
        }, function (e) { fail('big.jpg: FileError ' + e.code); });
    }, function (e) { fail('requestFileSystem: FileError ' + e.code); });
});
