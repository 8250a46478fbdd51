// A page load of 100 small resources from an allowed server on loopback, timed in the real
// web view (run by webview_roundtrip, which gives the page its microsecond clock).
// server.js, written by run-resources-bench.sh, names the server: BENCH_SERVER.
//
// Each round makes 100 pictures at once (new URLs every round, so nothing comes from a
// cache) and ends when the last has loaded; the span from the start mark to the end mark is
// the round's time. After WARMUP untimed rounds, ROUNDS timed ones. The page reports one
// line, "BENCH-RESULT {json}", and ends the app (exit code 1 when a picture failed).
(function () {
    'use strict';
    var WARMUP = 5, ROUNDS = 40, PER_ROUND = 100;
    var MARK_START = 1, MARK_END = 2, MARK_COLLECT = 3;
    var clock = null;
    var failures = 0;

    window.ZarvelBench = {
        answer: function () {},
        spans: function (spans) { finish(spans); }
    };

    function end(code) {
        setTimeout(function () { Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [code]); }, 300);
    }

    function finish(spans) {
        var sorted = spans.slice().sort(function (a, b) { return a - b; });
        var result = {
            rounds: spans.length, perRound: PER_ROUND, failures: failures,
            medianMs: sorted[Math.floor(sorted.length / 2)], p95Ms: sorted[Math.floor(sorted.length * 0.95)],
            spans: spans
        };
        console.log('BENCH-RESULT ' + JSON.stringify(result));
        end(failures ? 1 : 0);
    }

    function round(r, done) {
        var left = PER_ROUND;
        if (r >= WARMUP)
            clock.postMessage(MARK_START);
        for (var i = 0; i < PER_ROUND; i++) {
            var picture = new Image();
            picture.onload = picture.onerror = function (event) {
                if (event.type === 'error')
                    failures += 1;
                if (--left === 0) {
                    if (r >= WARMUP)
                        clock.postMessage(MARK_END);
                    setTimeout(done, 20);
                }
            };
            picture.src = BENCH_SERVER + '/pixel.png?round=' + r + '&n=' + i;
        }
    }

    document.addEventListener('deviceready', function () {
        var handlers = window.webkit && window.webkit.messageHandlers;
        if (!handlers || !handlers.zarvelBenchClock) {
            console.log('BENCH-ERROR the clock of webview_roundtrip is missing');
            return end(1);
        }
        clock = handlers.zarvelBenchClock;
        var r = 0;
        (function next() {
            if (r === WARMUP + ROUNDS)
                return clock.postMessage(MARK_COLLECT);
            round(r++, next);
        })();
    });
})();
