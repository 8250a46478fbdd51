// A tiny test runner for e2e bundles. Checks run once the native side is ready; each
// reports "E2E PASS name" or "E2E FAIL name: why" through the console (which the shell
// writes to its log), and when all are done the page reports "E2E DONE failures=N" and
// ends the app with exit code 0 or 1.
var E2E = (function () {
    'use strict';
    var checks = [];
    var pending = 0;
    var failures = 0;
    var LIMIT_MS = 20000;

    function describe(value) {
        try { return JSON.stringify(value); } catch (e) { return String(value); }
    }

    function finish() {
        console.log('E2E DONE failures=' + failures);
        Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [failures ? 1 : 0]);
    }

    function run(check) {
        var finished = false;
        var timer = setTimeout(function () { done(false, 'timed out'); }, LIMIT_MS);
        function done(ok, why) {
            if (finished)
                return;
            finished = true;
            clearTimeout(timer);
            if (ok === false) {
                failures += 1;
                console.log('E2E FAIL ' + check.name + ': ' + why);
            } else {
                console.log('E2E PASS ' + check.name);
            }
            pending -= 1;
            if (pending === 0)
                finish();
        }
        var t = {
            equal: function (actual, expected, what) {
                if (describe(actual) !== describe(expected))
                    throw new Error((what || 'value') + ' was ' + describe(actual) + ', expected ' + describe(expected));
            },
            ok: function (condition, what) {
                if (!condition)
                    throw new Error(what || 'condition failed');
            },
            pass: function () { done(true); },
            fail: function (why) { done(false, why); },
            // Wraps a callback so that a throw inside it fails the check.
            guard: function (fn) {
                return function () {
                    try { return fn.apply(this, arguments); } catch (e) { done(false, String(e && e.message || e)); }
                };
            }
        };
        try {
            check.fn(t);
        } catch (e) {
            done(false, String(e && e.message || e));
        }
    }

    document.addEventListener('deviceready', function () {
        pending = checks.length;
        if (!pending)
            return finish();
        checks.forEach(run);
    });

    return {
        // fn(t) calls t.pass() or t.fail(why) when it is done, now or later.
        check: function (name, fn) { checks.push({ name: name, fn: fn }); }
    };
})();
