// The example's self-check, run when the bundle's Settings.plist has "selfCheck" (the
// integration test writes one): each page checks from the inside that it reaches its own
// plugins, hosts and files and nothing of the other app's. It reports on the console:
// "EMBED PASS <name>", "EMBED FAIL <name>: <why>", then "EMBED DONE failures=N".
(function () {
    'use strict';

    function exec(service, action, args) {
        return new Promise(function (resolve, reject) {
            Zarvel.exec(resolve, reject, service, action, args || []);
        });
    }

    function within(ms, promise) {
        return Promise.race([promise, new Promise(function (resolve) {
            setTimeout(function () { resolve('no answer'); }, ms);
        })]);
    }

    function xhr(url) {
        return new Promise(function (resolve) {
            var request = new XMLHttpRequest();
            request.open('GET', url);
            request.onload = function () { resolve({ status: request.status, text: request.responseText }); };
            request.onerror = function () { resolve({ status: 0, text: 'error' }); };
            request.send();
        });
    }

    function fileURL(path) {
        return 'file://' + path.split('/').map(encodeURIComponent).join('/');
    }

    function checks(s) {
        var own = 'http://' + s.ownHost + ':' + s.ownPort + '/hello.txt';
        var other = 'http://' + s.otherHost + ':' + s.otherPort + '/hello.txt';
        return [
            ['its own counter plugin counts its own calls', function () {
                var calls = [];
                for (var i = 0; i < s.counterCalls; i++)
                    calls.push(exec('com.example.counter', 'increment'));
                return Promise.all(calls).then(function (answers) {
                    var last = answers[answers.length - 1];
                    return last === s.counterCalls ? null : 'counted ' + last;
                });
            }],
            ['the secret plugin answers only where this view registered it', function () {
                return within(1500, exec('com.example.secret', 'increment')).then(function (answer) {
                    return answer === s.secretAnswer ? null : 'answer ' + JSON.stringify(answer);
                });
            }],
            ['its own whitelisted host answers', function () {
                return xhr(own).then(function (r) {
                    return r.status === 200 && r.text.indexOf('hello from') === 0 ? null : 'status ' + r.status;
                });
            }],
            ['the host only the other view allows stays refused', function () {
                return xhr(other).then(function (r) {
                    return r.status !== 200 && r.text.indexOf('hello from') < 0 ? null : 'status ' + r.status;
                });
            }],
            ['its own documents can be read', function () {
                return xhr(fileURL(s.ownFile)).then(function (r) {
                    return r.text.indexOf('secret of') === 0 ? null : 'read ' + JSON.stringify(r.text);
                });
            }],
            ['its commands go the way the shell offers (' + s.bridge + ')', function () {
                var webkit = window.webkit;
                var posts = !!(webkit && webkit.messageHandlers && webkit.messageHandlers.zarvelBridge);
                return posts === (s.bridge === 'post') ? null : 'post handler ' + (posts ? 'offered' : 'missing');
            }],
            ["the other view's documents cannot be read", function () {
                return xhr(fileURL(s.otherFile)).then(function (r) {
                    return r.text.indexOf('secret of') < 0 ? null : 'read ' + JSON.stringify(r.text);
                });
            }],
        ];
    }

    function run(s) {
        var failures = 0;
        return checks(s).reduce(function (previous, check) {
            return previous.then(function () {
                return Promise.resolve().then(check[1]).catch(function (e) { return 'threw ' + e; }).then(function (why) {
                    if (why) {
                        failures += 1;
                        console.log('EMBED FAIL ' + check[0] + ': ' + why);
                    } else {
                        console.log('EMBED PASS ' + check[0]);
                    }
                });
            });
        }, Promise.resolve()).then(function () { console.log('EMBED DONE failures=' + failures); });
    }

    Zarvel.ready.then(function () {
        // Settings come in the same script as DeviceInfo: read them once that has run.
        setTimeout(function () {
            if (window.Settings && window.Settings.selfCheck)
                run(window.Settings.selfCheck);
        }, 0);
    });
})();
