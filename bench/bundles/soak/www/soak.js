// The soak run (bench/soak.py): commands without pause for window.Settings.SoakSeconds,
// four in flight at any time, each answered before the next of its chain goes; every 10 s
// a line "SOAK {json}" with the window's commands per second and latency percentiles.
// Then, at DialogsAtSeconds after start, 2,000 dialogs at once (the simulated device's
// scripted presses answer them), then 100,000 commands queued in one go. Lines
// "SOAK-MARK name" tell the runner when to take a memory sample.
'use strict';

var settings = window.Settings || {};
var SOAK_MS = (settings.SoakSeconds || 600) * 1000;
var DIALOGS_AT_MS = (settings.DialogsAtSeconds || 605) * 1000;
var DIALOGS = settings.Dialogs || 2000;
var BURST = settings.BurstCommands || 100000;
var CHAINS = 4;
var BUCKET_MS = 0.05;
var started = performance.now();

function fail(why) {
    console.log('SOAK-FAILED ' + why);
    Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [1]);
}

function mark(name, extra) {
    console.log('SOAK-MARK ' + name + (extra ? ' ' + JSON.stringify(extra) : ''));
}

// Latencies in 0.05 ms buckets up to 1 s; slower ones in the last.
function Histogram() { this.counts = new Uint32Array(20001); this.total = 0; }
Histogram.prototype.add = function (ms) {
    this.counts[Math.min(this.counts.length - 1, Math.floor(ms / BUCKET_MS))]++;
    this.total++;
};
Histogram.prototype.percentile = function (p) {
    var wanted = Math.ceil(this.total * p), seen = 0;
    for (var i = 0; i < this.counts.length; i++) {
        seen += this.counts[i];
        if (seen >= wanted && wanted > 0)
            return +((i + 1) * BUCKET_MS).toFixed(2);
    }
    return null;
};

function soak(path, done) {
    var whole = new Histogram(), windowHist = new Histogram(), windowStart = performance.now();
    var ending = false, running = CHAINS;
    function report() {
        var now = performance.now();
        console.log('SOAK ' + JSON.stringify({
            t: Math.round((now - started) / 1000), commands: windowHist.total,
            perSecond: Math.round(windowHist.total / ((now - windowStart) / 1000)),
            p50: windowHist.percentile(0.5), p99: windowHist.percentile(0.99)
        }));
        windowHist = new Histogram();
        windowStart = now;
    }
    var reporter = setInterval(report, 10000);
    function chain() {
        if (ending) {
            if (--running === 0) {
                clearInterval(reporter);
                report();
                done({ commands: whole.total, p50: whole.percentile(0.5), p99: whole.percentile(0.99) });
            }
            return;
        }
        var sent = performance.now();
        Zarvel.exec(function (exists) {
            if (exists !== 0)
                return fail('testFileExists answered ' + exists);
            var ms = performance.now() - sent;
            whole.add(ms);
            windowHist.add(ms);
            chain();
        }, function (e) { fail('testFileExists failed: ' + JSON.stringify(e)); },
        'com.zarvel.file', 'testFileExists', [path]);
    }
    setTimeout(function () { ending = true; }, SOAK_MS);
    for (var i = 0; i < CHAINS; i++)
        chain();
}

function dialogBurst(done) {
    var answered = 0, begun = performance.now();
    for (var i = 0; i < DIALOGS; i++) {
        navigator.notification.alert('Dialog ' + i, function () {
            if (++answered === DIALOGS)
                done({ dialogs: answered, ms: Math.round(performance.now() - begun) });
        }, 'Soak', 'OK');
    }
}

function commandBurst(path, done) {
    var answered = 0, begun = performance.now();
    function one() {
        if (++answered === BURST)
            done({ commands: answered, ms: Math.round(performance.now() - begun) });
    }
    for (var i = 0; i < BURST; i++)
        Zarvel.exec(one, function (e) { fail('burst command failed: ' + JSON.stringify(e)); },
                    'com.zarvel.file', 'testFileExists', [path]);
}

function run(root) {
    var path = root + '/nothing-here';
    mark('start');
    soak(path, function (summary) {
        mark('soak-done', summary);
        setTimeout(function () {
            mark('dialogs-begin');
            dialogBurst(function (summary) {
                mark('dialogs-done', summary);
                setTimeout(function () {
                    commandBurst(path, function (summary) {
                        mark('commands-done', summary);
                        // Time for what the bursts left to be collected before the last sample.
                        setTimeout(function () {
                            mark('end');
                            Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [0]);
                        }, 15000);
                    });
                }, 5000);
            });
        }, Math.max(0, DIALOGS_AT_MS - (performance.now() - started)));
    });
}

document.addEventListener('deviceready', function () {
    requestFileSystem(LocalFileSystem.PERSISTENT, 0, function (fs) { run(fs.root.fullPath); },
                      function (e) { fail('requestFileSystem: FileError ' + e.code); });
});
