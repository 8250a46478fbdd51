// The second page's own calls run while the first page's answers are still being written:
// each of its callbacks hears only its own answers, and the bridge keeps working.
E2E.check('answers meant for the page that was left reach none of this page', function (t) {
    var CALLS = 12;
    var answered = 0;
    for (var i = 0; i < CALLS; i++) {
        (function (n) {
            Zarvel.exec(t.guard(function (message) {
                t.equal(message, ['second', n], 'answer ' + n);
                answered += 1;
                if (answered === CALLS)
                    setTimeout(t.guard(function () { t.equal(answered, CALLS, 'answers'); t.pass(); }), 300);
            }), function () { t.fail('error callback'); }, 'com.zarvel.app', 'echo', ['second', n], { later: 40 * n });
        })(i);
    }
});

E2E.check('no event written for the page that was left reaches this one', function (t) {
    var heard = 0;
    document.addEventListener('echo', function () { heard += 1; });
    setTimeout(t.guard(function () { t.equal(heard, 0, 'echo events'); t.pass(); }), 800);
});
