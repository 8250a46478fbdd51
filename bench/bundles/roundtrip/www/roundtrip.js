// Times the bridge round trip (Zarvel.exec -> com.zarvel.app echo -> callback) beside the
// cheapest round trip WebKitGTK offers: a post to the script message handler "zarvelBench"
// that the native side answers with one evaluated `ZarvelBench.answer(n)`.
//
// Three shapes, each for both paths, run alternately in rounds so that a busy moment of the
// machine falls on both alike:
//   idle      the next call starts from a setTimeout(0) after the answer, when nothing runs
//   callback  the next call starts inside the answer's callback
//   queued    QUEUED calls made at once, timed until the last answer
// With webview_roundtrip --anatomy, four more paths post to "zarvelBenchReply" (a handler
// with reply, as the page library's post path) to tell its costs apart, without the page
// library and the bridge:
//   replyNumber   a number posted, the number replied: WebKit's reply by itself
//   objectPost    the object {page, queue, n} with a bridge-sized queue, a number replied
//   textPost      the same characters as one text (as the page library posts), a number replied
//   textPostUnit  the text posted, a one-answer unit of JSON text replied and read
// Each series also carries the CPU time all processes spent on it (`cpuPerCallMs`).
// The results go to the console as one line, "BENCH-RESULT {json}", and the page ends the
// app with exit code 0 (1 when an answer was wrong or missing).
//
// The clock. WebKit's performance.now() moves in whole milliseconds, four times a round
// trip. So each timed span is marked by two posts to a second handler, "zarvelBenchClock",
// which only notes when each post arrives in the native process (a microsecond clock): a
// start mark right before the call and an end mark first thing in the answer. Both marks
// travel the same way, so their delay cancels; what they add to a span is measured too
// (`markFloor`: an end mark right after a start mark). performance.now() still times every
// span: its mean is unbiased (the ticks fall at random points of the calls), which checks
// the native clock (`pageClockMean`).
var ZarvelBench = (function () {
    'use strict';

    var CALLS = 2000;          // timed calls per sequential shape and path
    var ROUNDS = 4;            // the calls are split into this many alternating rounds
    var QUEUED = 1000;         // commands in one queued run
    var QUEUED_RUNS = 12;      // queued runs per path
    var WARMUP_CALLS = 300;    // untimed calls per shape and path before the first round

    var MARK_START = 1, MARK_END = 2, MARK_COLLECT = 3;
    var clock = null;
    var onAnswer = null;       // where the baseline's answers go
    var onSpans = null;        // where the native clock's spans go
    var wrongAnswers = 0;

    function mark(code) {
        clock.postMessage(code);
    }

    // The spans (ms) marked since the last collection, in order; done(spans).
    function collectSpans(done) {
        onSpans = done;  // done(spans, cpuMs)
        mark(MARK_COLLECT);
    }

    function baselineCall(n, done) {
        onAnswer = done;
        window.webkit.messageHandlers.zarvelBench.postMessage(n);
    }

    function bridgeCall(n, done) {
        Zarvel.exec(function (message) { done(message[0]); }, function () { wrongAnswers += 1; done(-1); },
                    'com.zarvel.app', 'echo', [n]);
    }

    var TOKEN = '0123456-abcdefg-hijklmn-opqrstu';
    // The post path's queue for one echo: its command text, as the bridge's post carries it.
    function queueText(n) {
        return JSON.stringify({ className: 'com.zarvel.app', methodName: 'echo',
                                arguments: ['com.zarvel.app_123456789', n], options: null });
    }
    function anatomyPost(message) {
        return window.webkit.messageHandlers.zarvelBenchReply.postMessage(message);
    }

    var paths = {
        baseline: baselineCall,
        bridge: bridgeCall,
        replyNumber: function (n, done) { anatomyPost(n).then(done); },
        objectPost: function (n, done) { anatomyPost({ page: TOKEN, queue: queueText(n), n: n }).then(done); },
        textPost: function (n, done) { anatomyPost('number ' + n + '\n' + TOKEN + '\n' + queueText(n)).then(done); },
        textPostUnit: function (n, done) {
            anatomyPost('unit ' + n + '\n' + TOKEN + '\n' + queueText(n)).then(function (text) {
                done(JSON.parse(text)[2][4][0]);
            });
        }
    };

    // `count` timed calls one after the other; done({spans, pageClock}) in ms. From a
    // callback the first call still starts idle, so it is made but not kept.
    function sequential(call, fromCallback, count, done) {
        var skip = fromCallback ? 1 : 0;
        var pageClock = [];
        var index = 0;
        var started = 0;
        function start() {
            mark(MARK_START);
            started = performance.now();
            call(index, answered);
        }
        function answered(echoed) {
            mark(MARK_END);
            var elapsed = performance.now() - started;
            if (echoed !== index)
                wrongAnswers += 1;
            index += 1;
            if (index > skip)
                pageClock.push(elapsed);
            if (index === count + skip)
                return setTimeout(finish, 0);
            if (fromCallback)
                start();
            else
                setTimeout(start, 0);
        }
        function finish() {
            collectSpans(function (spans, cpuMs) {
                done({ spans: spans.slice(skip), pageClock: pageClock, cpuMs: cpuMs, calls: count + skip });
            });
        }
        setTimeout(start, 0);
    }

    // `count` calls made at once; done({spans: [ms until the last answer], pageClock}).
    function queued(call, count, done) {
        var answers = 0;
        var started = 0;
        function answered(echoed) {
            if (echoed !== answers)
                wrongAnswers += 1;
            answers += 1;
            if (answers === count) {
                mark(MARK_END);
                var elapsed = performance.now() - started;
                setTimeout(function () {
                    collectSpans(function (spans, cpuMs) {
                        done({ spans: spans, pageClock: [elapsed], cpuMs: cpuMs, calls: count });
                    });
                }, 0);
            }
        }
        setTimeout(function () {
            mark(MARK_START);
            started = performance.now();
            for (var i = 0; i < count; i++)
                call(i, answered);
        }, 0);
    }

    // What the marks alone add to a span.
    function markFloor(count, done) {
        var i = 0;
        (function next() {
            if (i++ === count)
                return collectSpans(function (spans) { done({ spans: spans, pageClock: [] }); });
            mark(MARK_START);
            mark(MARK_END);
            setTimeout(next, 0);
        })();
    }

    // Runs the steps one after the other; each step is function(next).
    function series(steps, done) {
        var i = 0;
        (function next() {
            if (i === steps.length)
                return done();
            steps[i++](next);
        })();
    }

    function percentile(sorted, p) {
        return sorted[Math.max(0, Math.ceil(p * sorted.length) - 1)];
    }

    function mean(values) {
        return values.reduce(function (a, b) { return a + b; }, 0) / values.length;
    }

    function summary(spans, pageClock) {
        var sorted = spans.slice().sort(function (a, b) { return a - b; });
        var result = {
            n: sorted.length,
            median: percentile(sorted, 0.5),
            p10: percentile(sorted, 0.1),
            p95: percentile(sorted, 0.95),
            min: sorted[0],
            mean: mean(sorted)
        };
        if (pageClock && pageClock.length)
            result.pageClockMean = mean(pageClock);
        return result;
    }

    // The smallest step performance.now() shows.
    function clockStep() {
        var smallest = Infinity;
        for (var i = 0; i < 200; i++) {
            var a = performance.now(), b = a;
            while (b === a)
                b = performance.now();
            smallest = Math.min(smallest, b - a);
        }
        return smallest;
    }

    function end(code) {
        // The console line travels over the bridge too: let it arrive before the end.
        setTimeout(function () { Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [code]); }, 300);
    }

    function run() {
        var handlers = window.webkit && window.webkit.messageHandlers;
        if (!handlers || !handlers.zarvelBench || !handlers.zarvelBenchClock) {
            console.log('BENCH-ERROR the script message handlers of webview_roundtrip are missing');
            return end(1);
        }
        clock = handlers.zarvelBenchClock;
        var results = {};
        function keep(key, path, measured) {
            var entry = (results[key] = results[key] || {});
            var kept = (entry[path] = entry[path] || { spans: [], pageClock: [], cpuMs: 0, calls: 0 });
            kept.spans = kept.spans.concat(measured.spans);
            kept.pageClock = kept.pageClock.concat(measured.pageClock);
            kept.cpuMs += measured.cpuMs || 0;
            kept.calls += measured.calls || 0;
        }
        var order = ['baseline', 'bridge'];
        if (handlers.zarvelBenchReply)
            order = order.concat(['replyNumber', 'objectPost', 'textPost', 'textPostUnit']);
        var steps = [];
        // Warm-up: the JIT, the first flushes, the allocations of both paths.
        order.forEach(function (path) {
            steps.push(function (next) { sequential(paths[path], false, WARMUP_CALLS, function () { next(); }); });
            steps.push(function (next) { sequential(paths[path], true, WARMUP_CALLS, function () { next(); }); });
            steps.push(function (next) { queued(paths[path], QUEUED, function () { next(); }); });
        });
        steps.push(function (next) {
            markFloor(CALLS / 4, function (measured) { keep('markFloor', 'marks', measured); next(); });
        });
        for (var round = 0; round < ROUNDS; round++) {
            // Which path goes first changes from round to round.
            var first = round % 2 === 0 ? order : order.slice().reverse();
            [['idle', false], ['callback', true]].forEach(function (shape) {
                first.forEach(function (path) {
                    steps.push(function (next) {
                        sequential(paths[path], shape[1], CALLS / ROUNDS, function (measured) {
                            keep(shape[0], path, measured);
                            next();
                        });
                    });
                });
            });
            for (var q = 0; q < QUEUED_RUNS / ROUNDS; q++) {
                first.forEach(function (path) {
                    steps.push(function (next) {
                        queued(paths[path], QUEUED, function (measured) {
                            keep('queued', path, measured);
                            next();
                        });
                    });
                });
            }
        }
        var began = performance.now();
        series(steps, function () {
            var report = { clockStepMs: clockStep(), wrongAnswers: wrongAnswers, calls: CALLS, queuedCommands: QUEUED,
                           seconds: (performance.now() - began) / 1000 };
            Object.keys(results).forEach(function (key) {
                report[key] = {};
                Object.keys(results[key]).forEach(function (path) {
                    var kept = results[key][path];
                    report[key][path] = summary(kept.spans, kept.pageClock);
                    if (kept.calls)
                        report[key][path].cpuPerCallMs = kept.cpuMs / kept.calls;
                });
            });
            report.ratios = {
                idle: report.idle.bridge.median / report.idle.baseline.median,
                callback: report.callback.bridge.median / report.callback.baseline.median,
                callbackToIdleBaseline: report.callback.bridge.median / report.idle.baseline.median,
                queued: report.queued.bridge.median / report.queued.baseline.median
            };
            if (order.length > 2) {
                report.anatomyRatios = {};
                ['idle', 'callback', 'queued'].forEach(function (shape) {
                    report.anatomyRatios[shape] = {};
                    order.forEach(function (path) {
                        report.anatomyRatios[shape][path] = report[shape][path].median / report[shape].baseline.median;
                    });
                });
            }
            console.log('BENCH-RESULT ' + JSON.stringify(report));
            end(wrongAnswers ? 1 : 0);
        });
    }

    document.addEventListener('deviceready', function () { setTimeout(run, 100); });

    return {
        // Called by the native side of the baseline, once per post.
        answer: function (n) { onAnswer(n); },
        // Called by the native clock with the spans marked since the last collection.
        spans: function (list, cpuMs) { onSpans(list, cpuMs); }
    };
})();
