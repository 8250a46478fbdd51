// The request guard as the page sees it. config.js (written by run-guard.sh) names two
// servers on loopback: GUARD.allowed is in ExternalHosts, GUARD.refused is not. The
// refused server must never see a request; run-guard.sh checks its log afterwards.
(function () {
    'use strict';
    var REALM = 'Digest realm = "Zarvel.plist/ExternalHosts"';

    function rejection(url) {
        return "ERROR whitelist rejection: url='" + url + "'";
    }

    function xhr(url, done) {
        var request = new XMLHttpRequest();
        request.open('GET', url);
        request.onload = function () { done(request); };
        request.onerror = function () { done(request, 'error'); };
        request.send();
    }

    function headerNames(headers) {
        var names = [];
        headers.forEach(function (value, name) { names.push(name); });
        return names;
    }

    function fetchFails(t, url) {
        fetch(url).then(t.guard(function (response) {
            t.fail('answered with status ' + response.status);
        }), function () { t.pass(); });
    }

    function xhrFails(t, url) {
        xhr(url, t.guard(function (request, error) {
            t.equal(error, 'error', 'outcome');
            t.equal(request.status, 0, 'status');
            t.pass();
        }));
    }

    function image(url, done) {
        var img = new Image();
        img.onload = function () { done('load'); };
        img.onerror = function () { done('error'); };
        img.src = url;
    }

    // WebKitGTK ends a WebSocket that cannot connect with an error event alone (no close
    // event follows), so the outcome is read a moment after the error.
    function socket(url, done) {
        var events = [];
        var ws;
        var finished = false;
        function finish() {
            if (!finished) {
                finished = true;
                done(events, ws.readyState);
            }
        }
        try {
            ws = new WebSocket(url);
        } catch (e) {
            return done(['thrown ' + e.name], -1);
        }
        ws.onopen = function () { events.push('open'); };
        ws.onerror = function () { events.push('error'); setTimeout(finish, 500); };
        ws.onmessage = function (event) { events.push('message ' + event.data); };
        ws.onclose = function () { events.push('close'); finish(); };
    }

    E2E.check('fetch to an allowed host reaches it', function (t) {
        fetch(GUARD.allowed + '/hello.txt').then(function (response) {
            t.equal(response.status, 200, 'status');
            return response.text();
        }).then(t.guard(function (text) {
            t.equal(text, 'hello from 127.0.0.1', 'body');
            t.pass();
        }), function (e) { t.fail(String(e)); });
    });

    [['fetch to a refused host gets the 401 refusal', GUARD.refused + '/fetched.txt'],
     ['fetch over https to a refused host gets the 401 refusal', GUARD.refusedHttps + '/secure.txt']
    ].forEach(function (test) {
        E2E.check(test[0], function (t) {
            fetch(test[1]).then(t.guard(function (response) {
                t.equal(response.status, 401, 'status');
                t.equal(headerNames(response.headers), ['www-authenticate'], 'header names');
                t.equal(response.headers.get('WWW-Authenticate'), REALM, 'WWW-Authenticate');
                return response.text().then(t.guard(function (text) {
                    t.equal(text, rejection(test[1]), 'body');
                    t.pass();
                }));
            }), function (e) { t.fail(String(e)); });
        });
    });

    E2E.check('XHR to an allowed host reaches it', function (t) {
        xhr(GUARD.allowed + '/hello.txt', t.guard(function (request, error) {
            t.equal(error, undefined, 'error');
            t.equal([request.status, request.responseText], [200, 'hello from 127.0.0.1'], 'answer');
            t.pass();
        }));
    });

    E2E.check('XHR to a refused host gets the 401 refusal, every time', function (t) {
        var url = GUARD.refused + '/xhr.txt';
        xhr(url, t.guard(function (first, error) {
            t.equal(error, undefined, 'error');
            t.equal(first.status, 401, 'status');
            t.equal(first.getAllResponseHeaders().trim().split('\r\n'), ['www-authenticate: ' + REALM], 'headers');
            t.equal(first.responseText, rejection(url), 'body');
            // Nothing is cached: the same URL is refused afresh.
            xhr(url, t.guard(function (second) {
                t.equal([second.status, second.responseText], [401, rejection(url)], 'second answer');
                t.pass();
            }));
        }));
    });

    E2E.check('an IPv4-mapped IPv6 address is judged as its IPv4 host', function (t) {
        var url = 'http://[::ffff:127.0.0.2]:' + GUARD.refusedPort + '/mapped.txt';
        xhr(url, t.guard(function (request) {
            t.equal(request.status, 401, 'status');
            t.pass();
        }));
    });

    E2E.check('an image from an allowed host loads', function (t) {
        image(GUARD.allowed + '/pixel.png', t.guard(function (outcome) {
            t.equal(outcome, 'load', 'image');
            t.pass();
        }));
    });

    E2E.check('an image from a refused host fails', function (t) {
        image(GUARD.refused + '/pixel.png', t.guard(function (outcome) {
            t.equal(outcome, 'error', 'image');
            t.pass();
        }));
    });

    E2E.check('a redirect from an allowed host to a refused one is not followed', function (t) {
        fetchFails(t, GUARD.allowed + '/redirect?to=' + encodeURIComponent(GUARD.refused + '/redirected.txt'));
    });

    E2E.check('an image redirected to a refused host fails', function (t) {
        image(GUARD.allowed + '/redirect?to=' + encodeURIComponent(GUARD.refused + '/redirected.png'),
              t.guard(function (outcome) {
                  t.equal(outcome, 'error', 'image');
                  t.pass();
              }));
    });

    E2E.check('a WebSocket to an allowed host connects', function (t) {
        socket(GUARD.allowedWs + '/socket', t.guard(function (events) {
            t.equal(events, ['open', 'message hello from 127.0.0.1', 'close'], 'events');
            t.pass();
        }));
    });

    [['a WebSocket to a refused host never opens', GUARD.refusedWs + '/socket'],
     ['a WebSocket whose user info names an allowed host never opens',
      'ws://127.0.0.1:' + GUARD.allowedPort + '@127.0.0.2:' + GUARD.refusedPort + '/userinfo'],
     ['a secure WebSocket to a refused host never opens', 'wss://127.0.0.2:' + GUARD.refusedPort + '/secure']
    ].forEach(function (test) {
        E2E.check(test[0], function (t) {
            socket(test[1], t.guard(function (events, readyState) {
                t.equal([events, readyState], [['error'], WebSocket.CLOSED], 'events and state');
                t.pass();
            }));
        });
    });

    [['a file in the web folder can be read', 'inside.txt', 'inside the web folder\n'],
     ['a file the bundle links into its web folder can be read', 'link.txt', 'linked into the web folder\n'],
     ["a file in the app's documents can be read", GUARD.documentsFile, 'in the documents\n']
    ].forEach(function (test) {
        E2E.check(test[0], function (t) {
            xhr(test[1], t.guard(function (request, error) {
                t.equal([error, request.responseText], [undefined, test[2]], 'outcome');
                t.pass();
            }));
        });
    });

    E2E.check('a file outside the app folders cannot be fetched', function (t) {
        fetchFails(t, GUARD.outsideFile);
    });

    [['a missing file of the web folder fails as missing', 'missing.txt'],
     ['a file outside the app folders cannot be read with XHR', GUARD.outsideFile],
     ['a symlink in the documents to a file outside cannot be read', GUARD.documentsLink],
     ['a path that climbs out of the web folder cannot be read', GUARD.climbingFile]
    ].forEach(function (test) {
        E2E.check(test[0], function (t) {
            xhrFails(t, test[1]);
        });
    });
})();
