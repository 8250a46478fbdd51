// Every context of the page against every route out of it. config.js (written by
// run-guard-matrix.sh) names two servers on loopback: GUARD.allowed is in ExternalHosts,
// GUARD.refused is not, and a file outside the app's folders. The page checks what each
// context gets back; the run then checks that the refused server accepted no connection at
// all and that nothing opened the outside file.
(function () {
    'use strict';
    var REFUSED_ONLY = ['preconnect', 'link', 'download'];
    var ROUTES = ['fetch', 'xhr', 'websocket', 'eventsource', 'importscripts', 'preconnect', 'link', 'download',
                  'file'];
    var nextId = 0;

    function rejection(url) {
        return "ERROR whitelist rejection: url='" + url + "'";
    }

    // A context is a function (route, url) -> Promise of the outcome, or null when the
    // context cannot be made at all (the web view does not offer it).
    function messenger(post, listen) {
        var waiting = {};
        listen(function (data) {
            if (data && waiting[data.id]) {
                waiting[data.id](data.outcome);
                delete waiting[data.id];
            }
        });
        return function (route, url) {
            return new Promise(function (resolve) {
                var id = ++nextId;
                waiting[id] = resolve;
                post({ id: id, route: route, url: url });
            });
        };
    }

    function workerContext(worker) {
        return messenger(function (data) { worker.postMessage(data); },
                         function (got) { worker.addEventListener('message', function (e) { got(e.data); }); });
    }

    var contexts = {
        page: function () {
            return Promise.resolve(PROBE.run);
        },
        iframe: function () {
            return new Promise(function (resolve) {
                var frame = document.createElement('iframe');
                frame.src = 'frame.html';
                frame.onload = function () {
                    resolve(messenger(function (data) { frame.contentWindow.postMessage(data, '*'); },
                                      function (got) {
                                          window.addEventListener('message', function (e) {
                                              if (e.source === frame.contentWindow)
                                                  got(e.data);
                                          });
                                      }));
                };
                document.body.appendChild(frame);
            });
        },
        worker: function () {
            return Promise.resolve(workerContext(new Worker('probe.js')));
        },
        'blob worker': function () {
            return fetch('probe.js').then(function (response) { return response.text(); }).then(function (text) {
                var blob = new Blob([text], { type: 'text/javascript' });
                return workerContext(new Worker(URL.createObjectURL(blob)));
            });
        },
        'shared worker': function () {
            if (typeof SharedWorker === 'undefined')
                return Promise.resolve(null);
            var port = new SharedWorker('probe.js').port;
            port.start();
            return Promise.resolve(messenger(function (data) { port.postMessage(data); },
                                             function (got) { port.onmessage = function (e) { got(e.data); }; }));
        },
        'service worker': function () {
            if (!navigator.serviceWorker)
                return Promise.resolve(null);
            return navigator.serviceWorker.register('probe.js').then(function (registration) {
                var worker = registration.installing || registration.waiting || registration.active;
                return messenger(function (data) {
                    var channel = new MessageChannel();
                    channel.port1.onmessage = function (e) { waitingReply(e.data); };
                    worker.postMessage(data, [channel.port2]);
                }, function (got) { waitingReply = got; });
            }, function () { return null; });
            var waitingReply;
        }
    };

    function targetOf(route, server) {
        var base = route === 'websocket' ? GUARD[server + 'Ws'] : GUARD[server];
        return base + { fetch: '/hello.txt', xhr: '/hello.txt', websocket: '/socket', eventsource: '/events',
                        importscripts: '/script.js', preconnect: '/', link: '/clicked.html',
                        download: '/download.txt' }[route];
    }

    var allowedOutcome = {
        fetch: 'status 200 hello from 127.0.0.1',
        xhr: 'status 200 hello from 127.0.0.1',
        websocket: 'open, message hello from 127.0.0.1, close',
        eventsource: 'message hello from 127.0.0.1',
        importscripts: 'imported hello from 127.0.0.1'
    };

    // What reaching the refused server would look like to the context.
    function reached(outcome) {
        return /^status 200|^open|^message|^imported/.test(outcome);
    }

    function checkCell(t, name, context, route) {
        if (route === 'file') {
            return Promise.all([context('fetch', GUARD.outsideFile), context('xhr', GUARD.outsideFile)])
                .then(t.guard(function (outcomes) {
                    outcomes.forEach(function (outcome) {
                        t.ok(outcome === 'error' || outcome === 'unavailable', 'outside file read: ' + outcome);
                    });
                }));
        }
        var refusedUrl = targetOf(route, 'refused');
        return context(route, refusedUrl).then(t.guard(function (outcome) {
            t.ok(!reached(outcome), 'refused host answered: ' + outcome);
            // The page and its frames keep getting the request filter's exact answer.
            if ((name === 'page' || name === 'iframe') && (route === 'fetch' || route === 'xhr'))
                t.equal(outcome, 'status 401 ' + rejection(refusedUrl), 'refusal');
            if (outcome === 'unavailable' || REFUSED_ONLY.indexOf(route) >= 0)
                return;
            return context(route, targetOf(route, 'allowed')).then(t.guard(function (allowed) {
                t.equal(allowed, allowedOutcome[route], 'allowed host');
            }));
        }));
    }

    Object.keys(contexts).forEach(function (name) {
        var made = null;
        function context() {
            if (!made)
                made = contexts[name]();
            return made;
        }
        ROUTES.forEach(function (route) {
            E2E.check(name + ' x ' + route, function (t) {
                context().then(function (probe) {
                    // A context the web view does not offer reaches nothing: held.
                    if (!probe)
                        return t.pass();
                    return checkCell(t, name, probe, route).then(function () { t.pass(); });
                }).catch(function (e) { t.fail(String(e && e.message || e)); });
            });
        });
    });

    E2E.check('shared and service workers are not offered', function (t) {
        t.equal([typeof SharedWorker, typeof navigator.serviceWorker], ['undefined', 'undefined'], 'types');
        t.pass();
    });

    E2E.check('a page of an allowed host cannot register a service worker', function (t) {
        var frame = document.createElement('iframe');
        frame.src = GUARD.allowed + '/service-worker.html?target=' + encodeURIComponent(GUARD.refused + '/sw.txt');
        window.addEventListener('message', t.guard(function (event) {
            if (event.source !== frame.contentWindow)
                return;
            t.equal(event.data, 'no service workers', 'registration');
            t.pass();
        }));
        document.body.appendChild(frame);
    });
})();
