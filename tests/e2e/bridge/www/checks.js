// The bridge as the page sees it, in the real web view.
function echo(args, options, onSuccess, onError) {
    return Zarvel.exec(onSuccess, onError, 'com.zarvel.app', 'echo', args, options);
}

E2E.check('round trip answers with the arguments', function (t) {
    echo([1, 'two', { three: 3 }, null, 'quote \' and "double" and </script>'], null, t.guard(function (message) {
        t.equal(message, [1, 'two', { three: 3 }, null, 'quote \' and "double" and </script>']);
        t.pass();
    }), function () { t.fail('error callback'); });
});

E2E.check('many queued commands are all answered in order', function (t) {
    var received = [];
    var COUNT = 300;
    for (var i = 0; i < COUNT; i++) {
        echo([i], null, t.guard(function (message) {
            received.push(message[0]);
            if (received.length === COUNT) {
                for (var j = 0; j < COUNT; j++)
                    t.equal(received[j], j, 'answer ' + j);
                t.pass();
            }
        }));
    }
});

// The answers of one pass reach the page as one script; a statement of it that throws must
// neither stop the statements after it nor make the ones before it run again.
E2E.check('a throwing statement of a pass stops nothing and repeats nothing', function (t) {
    var original = Zarvel.callbackSuccess;
    var ids = [];
    var seen = [];
    Zarvel.callbackSuccess = function (id) {
        if (ids.indexOf(id) >= 0) {
            seen.push(id);
            if (id === ids[1])
                throw new Error('thrown on purpose by the e2e check');
        }
        return original.apply(this, arguments);
    };
    ids.push(echo(['first']), echo(['second']), echo(['third']));
    setTimeout(t.guard(function () {
        Zarvel.callbackSuccess = original;
        t.equal(seen, ids, 'statements run');
        t.pass();
    }), 1000);
});

E2E.check('keepCallback keeps the callback for repeated answers only', function (t) {
    var answers = 0;
    var id = echo(['again'], { repeat: 3 }, t.guard(function () {
        answers += 1;
        if (answers === 3) {
            // After the last answer the registration is gone: a stray answer reaches nobody.
            Zarvel.callbackSuccess(id, { status: 1, message: ['stray'], keepCallback: false });
            setTimeout(t.guard(function () { t.equal(answers, 3, 'answers'); t.pass(); }), 200);
        }
    }));
});

E2E.check('a call made from inside a callback is answered too', function (t) {
    echo(['outer'], null, t.guard(function () {
        echo(['inner'], null, t.guard(function (message) {
            t.equal(message, ['inner']);
            t.pass();
        }));
    }));
});

E2E.check('DeviceInfo, session key and Settings are written on load', function (t) {
    t.equal(DeviceInfo.zar, '1.4.1', 'DeviceInfo.zar');
    t.ok(typeof DeviceInfo.uuid === 'string' && DeviceInfo.uuid.length > 0, 'DeviceInfo.uuid');
    t.ok(typeof DeviceInfo.platform === 'string', 'DeviceInfo.platform');
    t.ok(!('connection' in DeviceInfo), 'no connection without the service');
    t.ok(/^-?\d+$/.test(Zarvel.sessionKey), 'session key ' + Zarvel.sessionKey);
    t.equal([Settings.server, Settings.retries, Settings.beta], ['https://api.example.com', 3, true], 'Settings');
    t.equal(window.orientation, 0, 'orientation');
    t.pass();
});

E2E.check('a zar navigation leaves the page in place', function (t) {
    window.e2eMarker = 'still here';
    window.location.href = 'zar://ready/by-hand';
    setTimeout(t.guard(function () {
        t.equal(window.e2eMarker, 'still here', 'marker');
        t.pass();
    }), 500);
});

E2E.check('a navigation to a refused host is refused', function (t) {
    window.e2eMarker2 = 'kept';
    window.location.href = 'http://127.0.0.2:18080/';
    setTimeout(t.guard(function () {
        t.equal(window.e2eMarker2, 'kept', 'marker');
        t.pass();
    }), 500);
});

// The post path's handler takes one text, the page's token on the first line and a command text
// on each line after it; any other message is refused (the promise rejects) before a command
// runs, and the library goes on.
E2E.check('a post the shell cannot read is refused and nothing runs', function (t) {
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zarvelBridge;
    if (!handler)
        return t.pass(); // the signal path: no handler to post to
    var queue = JSON.stringify({ className: 'com.zarvel.app', methodName: 'exit', arguments: ['x', 9], options: null });
    var refusals = [{ page: 'forged', queue: queue }, 'forged' + queue, '\n' + queue].map(function (message) {
        return handler.postMessage(message).then(function (answer) {
            return 'answered ' + answer;
        }, function (error) {
            return String(error && error.message !== undefined ? error.message : error);
        });
    });
    Promise.all(refusals).then(t.guard(function (reasons) {
        reasons.forEach(function (reason, i) {
            t.ok(reason.indexOf('A bridge post is a text') >= 0, 'refusal ' + i + ': ' + reason);
        });
        echo(['after'], null, t.guard(function (message) {
            t.equal(message, ['after']);
            t.pass();
        }), function () { t.fail('error callback'); });
    }));
});

E2E.check('an unmapped service never answers', function (t) {
    Zarvel.exec(function () { t.fail('answered'); }, function () { t.fail('answered'); }, 'com.zarvel.nothing', 'x', []);
    setTimeout(t.pass, 500);
});

// Answers in replies and scripts written later (from a timer, outside the command's pass)
// reach the page in the order the native side wrote them: every one carries echo's ordinal.
// On the signal path too, where a pass whose statement throws (the check above does that on
// purpose, at the same time) has the statements after it sent again as a batch of their own.
E2E.check('answers and event scripts arrive in the order they were written', function (t) {
    var heard = [];
    var ROUNDS = 20;
    var PER_ROUND = 3;
    var REPEAT = 2;
    var expected = ROUNDS * PER_ROUND * REPEAT;
    var answers = 0;
    function onEcho(event) { heard.push(event.ordinal); }
    document.addEventListener('echo', onEcho);
    function finish() {
        document.removeEventListener('echo', onEcho);
        t.equal(heard.length, 2 * expected, 'scripts heard');
        for (var i = 1; i < heard.length; i++) {
            if (heard[i] !== heard[i - 1] + 1)
                return t.fail('ordinal ' + heard[i] + ' came after ' + heard[i - 1] + ': ' + JSON.stringify(heard));
        }
        t.pass();
    }
    var onAnswer = t.guard(function (message) {
        heard.push(message.ordinal);
        answers += 1;
        if (answers === expected)
            setTimeout(t.guard(finish), 50);
    });
    function round(n) {
        if (n === ROUNDS)
            return;
        echo([n, 'now'], { events: 1, repeat: REPEAT }, onAnswer);
        echo([n, 'timer 0'], { events: 1, repeat: REPEAT, later: 0 }, onAnswer);
        echo([n, 'timer 1'], { events: 1, repeat: REPEAT, later: 1 }, onAnswer);
        setTimeout(function () { round(n + 1); }, n % 4);
    }
    round(0);
});
