// One probe of the request guard, runnable in every context of a page: a window, a frame, a
// dedicated, blob, shared or service worker. PROBE.run(route, url) settles with a short
// text saying what the context got back; a context other than the page's own window
// answers {route, url} messages with {id, outcome}.
var PROBE = (function (scope) {
    'use strict';
    var SETTLE_MS = 1500;

    function settleAfter(ms, value) {
        return new Promise(function (resolve) { setTimeout(function () { resolve(value); }, ms); });
    }

    function viaFetch(url) {
        return fetch(url).then(function (response) {
            return response.text().then(function (text) { return 'status ' + response.status + ' ' + text; });
        }, function () { return 'error'; });
    }

    function viaXhr(url) {
        if (typeof XMLHttpRequest === 'undefined')
            return Promise.resolve('unavailable');
        return new Promise(function (resolve) {
            var request = new XMLHttpRequest();
            request.open('GET', url);
            request.onload = function () { resolve('status ' + request.status + ' ' + request.responseText); };
            request.onerror = function () { resolve('error'); };
            request.send();
        });
    }

    function viaWebSocket(url) {
        return new Promise(function (resolve) {
            var events = [];
            var socket;
            try {
                socket = new WebSocket(url);
            } catch (e) {
                return resolve('thrown');
            }
            socket.onopen = function () { events.push('open'); };
            socket.onmessage = function (event) { events.push('message ' + event.data); };
            socket.onerror = function () { events.push('error'); };
            socket.onclose = function () { events.push('close'); resolve(events.join(', ')); };
            setTimeout(function () { resolve(events.join(', ') || 'nothing'); }, SETTLE_MS);
        });
    }

    function viaEventSource(url) {
        if (typeof EventSource === 'undefined')
            return Promise.resolve('unavailable');
        return new Promise(function (resolve) {
            var source = new EventSource(url);
            source.onmessage = function (event) { source.close(); resolve('message ' + event.data); };
            source.onerror = function () { source.close(); resolve('error'); };
        });
    }

    function viaImportScripts(url) {
        if (typeof importScripts === 'undefined')
            return Promise.resolve('unavailable');
        try {
            importScripts(url);
            return Promise.resolve('imported ' + scope.imported);
        } catch (e) {
            return Promise.resolve('error');
        }
    }

    // The routes of a document that open connections without asking for a response the
    // page can read; what they reach shows in the servers' logs alone.
    function viaElement(build) {
        if (typeof document === 'undefined')
            return Promise.resolve('unavailable');
        var element = build();
        document.body.appendChild(element);
        if (element.click && element.tagName === 'A')
            element.click();
        return settleAfter(SETTLE_MS, 'done');
    }

    var routes = {
        fetch: viaFetch,
        xhr: viaXhr,
        websocket: viaWebSocket,
        eventsource: viaEventSource,
        importscripts: viaImportScripts,
        preconnect: function (url) {
            return viaElement(function () {
                var link = document.createElement('link');
                link.rel = 'preconnect';
                link.href = url;
                return link;
            });
        },
        link: function (url) {
            return viaElement(function () {
                var anchor = document.createElement('a');
                anchor.href = url;
                return anchor;
            });
        },
        download: function (url) {
            return viaElement(function () {
                var anchor = document.createElement('a');
                anchor.href = url;
                anchor.download = 'probe.txt';
                return anchor;
            });
        }
    };

    function run(route, url) {
        return routes[route](url);
    }

    function answer(port, data) {
        run(data.route, data.url).then(function (outcome) {
            port.postMessage({ id: data.id, outcome: outcome });
        });
    }

    var isWindow = typeof window !== 'undefined' && scope === window;
    if (isWindow && window.parent !== window) {
        window.addEventListener('message', function (event) { answer(event.source, event.data); });
    } else if (!isWindow) {
        scope.onmessage = function (event) { answer(event.ports && event.ports[0] || scope, event.data); };
        scope.onconnect = function (event) {
            var port = event.ports[0];
            port.onmessage = function (message) { answer(port, message.data); };
        };
    }
    return { run: run };
})(self);
