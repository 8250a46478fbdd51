/*
 * zarvel.js: the page side of the Zarvel bridge.
 *
 * An app loads this file with a plain <script src="zarvel.js"></script> before its own scripts. It needs no
 * build step and no module loader; it defines the global `Zarvel`.
 *
 * How a call travels: Zarvel.exec() puts the text of one command into a queue and nudges the native side by
 * navigating a hidden iframe to a "zar:" URL. The native side refuses that navigation, sets
 * Zarvel.commandQueueFlushing, pulls the whole queue with Zarvel.getAndClearQueuedCommands() and keeps pulling
 * until it finds the queue empty, clearing the flag in that same evaluation. Answers come back as scripts that
 * call Zarvel.callbackSuccess / Zarvel.callbackError with the callback id the command carried.
 *
 * When the shell offers it (window.webkit.messageHandlers.zarvelBridge), the queue goes a faster way: the commands
 * of one turn are posted together once the current script and its microtasks are done (this document's token, a
 * line break, then the commands one to a line, each in a shorter list form), and the post's reply carries what
 * running them wrote, as one unit of JSON, [seq, page, entry...]: a callback answer as data, [callbackId, success,
 * status, keepCallback, message(, cast)], handed to the same dispatch as Zarvel.callbackSuccess /
 * Zarvel.callbackError, and any other script as its text, run in its place. What the native side writes later comes as units too, through
 * Zarvel._receive. Units are numbered, since replies and evaluations may overtake each other on their way here:
 * they run strictly in the order the native side wrote them. A unit sent on its own carries the token of the
 * document it is meant for; one meant for another document is dropped. (A reply can only reach this document.)
 *
 * The native side only ever evaluates fixed statements in the page (assignments such as
 * `DeviceInfo = {...};` and calls such as `Zarvel.fireDocumentEvent('pause');`), so every name it touches is
 * defined here with a default, and nothing here relies on the native side doing more than those statements.
 *
 * Feature APIs (files, contacts, notification, battery, ...) live in their own files loaded after this one.
 * Each installs its API where the native side calls it by name with Zarvel.define(path, factory), e.g.
 *
 *     Zarvel.define('navigator.battery', function (Z) {
 *         return { start: function (cb) { Z.exec(cb, null, 'com.zarvel.battery', 'start', []); } };
 *     });
 *
 * and talks to its plugin only through Zarvel.exec.
 */
(function (root) {
    'use strict';

    // Loaded twice (a classic <script> and an import of zarvel.mjs): the first copy stays the only one.
    if (root.Zarvel && typeof root.Zarvel.exec === 'function')
        return;

    var SIGNAL_URL = 'zar://ready/';
    var POST_HANDLER = 'zarvelBridge';

    var queue = [];           // command texts, oldest first, until the native side fetches them
    var queuedIds = [];       // the callback id of each queued command, in the same order
    var postScheduled = false;
    var postBroken = false;   // the handler threw: this document signals from then on
    var pageToken = makePageToken();
    var nextUnit = 0;         // the number of the unit that runs next
    var parkedUnits = new Map(); // units that arrived before the ones written ahead of them
    var callbacks = new Map(); // callback id -> { success, fail }; a Map so that ids like "toString" stay unknown
    // Callback ids count from a random start, so that an answer meant for a document that has gone (its command
    // ran on while the page navigated) never finds a callback of the next document under the same id.
    var callbackSeq = Math.floor(Math.random() * 1e9);
    var callbackPrefixes = new Map(); // service -> the start of its callback ids
    var signalSeq = 0;
    var signalFrame = null;
    var signalledThisTurn = false;
    var constructors = [];
    var deviceInfo = {};

    var Zarvel = {
        // The version of this library; the shell it runs in tells its own as DeviceInfo.zar. They are
        // released together (pagelib/package.json carries the same number).
        version: '1.4.1',
        // Assigned by the native side around each flush; while true the running flush picks up new commands.
        commandQueueFlushing: false,
        // Assigned by the native side on every page load.
        sessionKey: null,
        // True once the native side has written DeviceInfo (or the host called onNativeReady).
        nativeReady: false
    };

    function report(what, error) {
        if (root.console && typeof root.console.error === 'function')
            root.console.error('Zarvel: ' + what, error);
    }

    // Tells this document apart from the ones before and after it in the same web view.
    function makePageToken() {
        var crypto = root.crypto;
        if (crypto && typeof crypto.getRandomValues === 'function') {
            var words = crypto.getRandomValues(new Uint32Array(4));
            return Array.prototype.map.call(words, function (w) { return w.toString(36); }).join('-');
        }
        return Math.random().toString(36).slice(2) + '-' + Date.now().toString(36);
    }

    // The native side puts the callback id between single quotes in its answer scripts without escaping it,
    // so ids are built from characters that cannot end or bend a JavaScript string literal. The "_" before the
    // counter never occurs in the service part, which keeps ids unique whatever the service names are.
    function makeCallbackId(service) {
        var prefix = callbackPrefixes.get(service);
        if (prefix === undefined) {
            prefix = service.replace(/[^A-Za-z0-9.]/g, '-') + '_';
            callbackPrefixes.set(service, prefix);
        }
        callbackSeq += 1;
        return prefix + callbackSeq;
    }

    // A detached iframe does not navigate, so a page that rebuilds its document would otherwise silence the
    // bridge for good; the frame is made again whenever it is no longer in the document.
    function signalTarget() {
        if (!signalFrame || !signalFrame.isConnected) {
            var document = root.document;
            signalFrame = document.createElement('iframe');
            signalFrame.style.display = 'none';
            document.documentElement.appendChild(signalFrame);
        }
        return signalFrame;
    }

    // One signal per turn of the event loop is enough: the native side can only fetch after the current script
    // has returned, and by then every command of this turn is in the queue.
    function signalNative() {
        if (Zarvel.commandQueueFlushing || signalledThisTurn)
            return;
        signalledThisTurn = true;
        Promise.resolve().then(function () { signalledThisTurn = false; });
        signalSeq += 1;
        signalTarget().src = SIGNAL_URL + signalSeq;
    }

    Zarvel.exec = function (success, fail, service, action, args, options) {
        if (typeof service !== 'string' || service === '' || typeof action !== 'string' || action === '')
            throw new TypeError('Zarvel.exec: service and action must be non-empty strings');
        if (args === undefined || args === null)
            args = [];
        else if (!Array.isArray(args))
            throw new TypeError('Zarvel.exec: args must be an array');

        var callbackId = makeCallbackId(service);
        var posting = postScheduled || !!postHandler();
        var argumentList = [callbackId].concat(args);
        if (options === undefined)
            options = null;
        // Serialised before anything is registered, so arguments that cannot be written leave nothing behind. A
        // command that will be posted takes the shorter list form (see signalForm).
        var text = JSON.stringify(posting ? [service, action, argumentList, options]
            : { className: service, methodName: action, arguments: argumentList, options: options });
        if (typeof success === 'function' || typeof fail === 'function') {
            callbacks.set(callbackId, {
                success: typeof success === 'function' ? success : null,
                fail: typeof fail === 'function' ? fail : null
            });
        }
        queue.push(text);
        queuedIds.push(callbackId);
        // A post already on its way takes this command too (it checks the handler itself).
        if (posting)
            schedulePost();
        else
            signalNative();
        return callbackId;
    };

    // The post path writes a command as the list [className, methodName, arguments, options]: WebKit's cost of
    // carrying a post grows with its length, and the list is half the object's. Commands queued for a post that
    // is not made after all (the handler went, or threw) are fetched by the signal's pull in the object form.
    function signalForm(text) {
        if (text.charAt(0) !== '[')
            return text;
        var c = JSON.parse(text);
        return JSON.stringify({ className: c[0], methodName: c[1], arguments: c[2], options: c[3] });
    }

    Zarvel.getAndClearQueuedCommands = function () {
        var fetched = queue;
        queue = [];
        queuedIds = [];
        return JSON.stringify(fetched.map(signalForm));
    };

    // A reply's scripts run through eval; a page whose content security policy forbids that keeps the signal,
    // whose answers the native side evaluates itself.
    var canRunScripts = (function () {
        try {
            return (0, eval)('true') === true;
        } catch (e) {
            return false;
        }
    })();

    function postHandler() {
        var webkit = root.webkit;
        var handler = webkit && webkit.messageHandlers && webkit.messageHandlers[POST_HANDLER];
        return canRunScripts && !postBroken && handler && typeof handler.postMessage === 'function' ? handler : null;
    }

    var runLater = typeof root.queueMicrotask === 'function' ? root.queueMicrotask.bind(root)
        : function (fn) { Promise.resolve().then(fn); };

    // Every command of this turn, its callbacks' calls included, goes in one post.
    function schedulePost() {
        if (postScheduled)
            return;
        postScheduled = true;
        runLater(postQueue);
    }

    function postQueue() {
        postScheduled = false;
        if (queue.length === 0)
            return;
        var handler = postHandler();
        if (!handler) {
            signalNative();
            return;
        }
        var ids = queuedIds;
        var texts = queue;
        queue = [];
        queuedIds = [];
        var reply;
        try {
            // One text, not an object: the shell reads a string for a fraction of what an object costs it. A command
            // text never holds a raw line break (JSON escapes it), so a line is a command, each decoded on its own.
            reply = handler.postMessage(pageToken + '\n' + texts.join('\n'));
        } catch (e) {
            // Nothing was sent: the commands go the signal's way instead.
            postBroken = true;
            report('the shell refused a post; signalling instead', e);
            queue = texts.concat(queue);
            queuedIds = ids.concat(queuedIds);
            signalNative();
            return;
        }
        Promise.resolve(reply).then(function (answer) {
            // Only the native side's unit is an answer; anything else (undefined, say) means
            // the commands' answers are lost, which their callers must hear.
            if (typeof answer !== 'string')
                failPosted(ids, new Error('the shell replied ' + typeof answer + ' instead of the answers'));
            else
                receive(answer, true);
        }, function (error) {
            failPosted(ids, error);
        });
    }

    // The post failed as a whole: whatever its commands did, no answer will come for them.
    function failPosted(ids, error) {
        var reason = error && error.message ? error.message : String(error);
        // Not forwarded to the shell's log: that would be one more post of the kind that just failed.
        var forwarding = forwardingConsole;
        forwardingConsole = true;
        try {
            report('a post of ' + ids.length + ' command(s) failed', error);
        } finally {
            forwardingConsole = forwarding;
        }
        ids.forEach(function (id) {
            var failure = new Error('Zarvel.exec: no answer for ' + id + ': ' + reason);
            deliver('fail', id, { message: failure, keepCallback: false });
        });
    }

    function rethrowLater(error) {
        // Reported to the page's error handlers as the uncaught error it is, and nothing after it is stopped.
        root.setTimeout(function () { throw error; }, 0);
    }

    function runScript(text) {
        try {
            (0, eval)(text); // global scope, as an evaluation by the native side
        } catch (e) {
            rethrowLater(e);
        }
    }

    // A script, or a callback answer [callbackId, success, status, keepCallback, message(, cast)].
    function runEntry(entry) {
        if (typeof entry === 'string') {
            runScript(entry);
            return;
        }
        if (!Array.isArray(entry))
            return;
        // The result object the signal path's answer scripts pass.
        var result = { status: entry[2], message: entry[4], keepCallback: entry[3] === 1 };
        if (typeof entry[5] === 'string') {
            try {
                result = (0, eval)(entry[5])(result);
            } catch (e) {
                rethrowLater(e);
                return;
            }
        }
        // Through the page-visible dispatchers, as the answer scripts of the signal path call them.
        try {
            if (entry[1] === 1)
                Zarvel.callbackSuccess(entry[0], result);
            else
                Zarvel.callbackError(entry[0], result);
        } catch (e) {
            rethrowLater(e);
        }
    }

    // [seq, page, entry...]
    function runUnit(unit) {
        for (var i = 2; i < unit.length; i += 1)
            runEntry(unit[i]);
    }

    // A unit from the native side: a post's reply, or sent on its own (for the document its page names).
    function receive(text, isReply) {
        var unit;
        try {
            unit = JSON.parse(text);
        } catch (e) {
            report('an answer from the shell did not read', e);
            return;
        }
        if (!Array.isArray(unit) || (!isReply && unit[1] !== pageToken))
            return;
        var seq = unit[0];
        if (typeof seq !== 'number' || seq < nextUnit)
            return;
        if (seq > nextUnit) {
            parkedUnits.set(seq, unit);
            return;
        }
        runUnit(unit);
        nextUnit += 1;
        while (parkedUnits.has(nextUnit)) {
            var next = parkedUnits.get(nextUnit);
            parkedUnits.delete(nextUnit);
            runUnit(next);
            nextUnit += 1;
        }
    }

    Object.defineProperty(Zarvel, '_receive', { value: function (text) { receive(text, false); } });

    function deliver(kind, callbackId, result) {
        var id = String(callbackId);
        var entry = callbacks.get(id);
        if (!entry)
            return;
        // Dropped before the call, so a callback that throws cannot stay registered by accident.
        if (!result || result.keepCallback !== true)
            callbacks.delete(id);
        var callback = entry[kind];
        if (!callback)
            return;
        try {
            callback(result ? result.message : undefined);
        } catch (e) {
            report('the ' + kind + ' callback of ' + id + ' threw', e);
        }
    }

    Zarvel.callbackSuccess = function (callbackId, result) {
        deliver('success', callbackId, result);
    };

    Zarvel.callbackError = function (callbackId, result) {
        deliver('fail', callbackId, result);
    };

    // Fields named like the event's own members (type, target, ...) are left alone: they describe the event.
    function dispatch(target, name, data) {
        var event = new root.Event(name);
        if (data) {
            for (var key in data) {
                if (Object.prototype.hasOwnProperty.call(data, key) && !(key in event))
                    event[key] = data[key];
            }
        }
        target.dispatchEvent(event);
    }

    Zarvel.fireDocumentEvent = function (name, data) {
        dispatch(root.document, name, data);
    };

    Zarvel.fireEvent = function (name, target, data) {
        dispatch(target || root, name, data);
    };

    function runConstructor(fn) {
        try {
            fn();
        } catch (e) {
            report('a constructor threw', e);
        }
    }

    // A page library of another release may not match what the shell calls or answers; say so where the
    // developer looks, but go on.
    function warnOnVersionMismatch() {
        var shell = deviceInfo && deviceInfo.zar;
        if (typeof shell === 'string' && shell !== Zarvel.version && root.console && root.console.warn)
            root.console.warn('Zarvel: this page library is version ' + Zarvel.version + ' but the shell is ' +
                              shell + '; copy the page library of the shell you run into the app');
    }

    // Zarvel.ready settles with "deviceready"; it never rejects, a page without the native side just waits.
    var resolveReady;
    Zarvel.ready = new Promise(function (resolve) { resolveReady = resolve; });

    // Runs the constructors, then fires "deviceready" on the document; later calls do nothing.
    Zarvel.onNativeReady = function () {
        if (Zarvel.nativeReady)
            return;
        Zarvel.nativeReady = true;
        var pending = constructors;
        constructors = [];
        pending.forEach(runConstructor);
        warnOnVersionMismatch();
        deviceReadyFired = true;
        resolveReady(deviceInfo);
        Zarvel.fireDocumentEvent('deviceready');
    };

    // "deviceready" is sticky: a listener added after it fired (a module that loaded late, say) is still
    // called once, in a task of its own as an event would be, unless it is removed before then. Listeners
    // added while the event is being dispatched are late too, as the DOM does not call them for it.
    var deviceReadyFired = false;
    var lateListeners = [];

    function sameListener(entry, listener, capture) {
        return entry.listener === listener && entry.capture === capture;
    }

    function captureOf(options) {
        return typeof options === 'boolean' ? options : Boolean(options && options.capture);
    }

    function callLate(entry) {
        var index = lateListeners.indexOf(entry);
        if (index < 0)
            return;
        lateListeners.splice(index, 1);
        var document = root.document;
        var event = new root.Event('deviceready');
        Object.defineProperty(event, 'target', { value: document });
        Object.defineProperty(event, 'currentTarget', { value: document });
        // A throw escapes to the page's error handlers, as it would from a real dispatch.
        if (typeof entry.listener === 'function')
            entry.listener.call(document, event);
        else
            entry.listener.handleEvent(event);
    }

    function makeDeviceReadySticky(document) {
        var add = document.addEventListener;
        var remove = document.removeEventListener;
        document.addEventListener = function (type, listener, options) {
            var late = this === document && type === 'deviceready' && deviceReadyFired && listener &&
                (typeof listener === 'function' || typeof listener.handleEvent === 'function');
            if (!late)
                return add.apply(this, arguments);
            var capture = captureOf(options);
            if (lateListeners.some(function (entry) { return sameListener(entry, listener, capture); }))
                return undefined;
            var entry = { listener: listener, capture: capture };
            lateListeners.push(entry);
            root.setTimeout(function () { callLate(entry); }, 0);
            return undefined;
        };
        document.removeEventListener = function (type, listener, options) {
            if (this === document && type === 'deviceready') {
                var capture = captureOf(options);
                lateListeners = lateListeners.filter(function (entry) { return !sameListener(entry, listener, capture); });
            }
            return remove.apply(this, arguments);
        };
    }

    if (root.document)
        makeDeviceReadySticky(root.document);

    // For APIs that take callbacks: with a success or fail function the call goes on as before
    // (start(success, fail)) and answers what start answers; with neither it answers a Promise that start's
    // callbacks settle, the rejection carrying what a fail callback would have received.
    Zarvel.promised = function (success, fail, start) {
        if (typeof success === 'function' || typeof fail === 'function')
            return start(typeof success === 'function' ? success : null, typeof fail === 'function' ? fail : null);
        return new Promise(function (resolve, reject) { start(resolve, reject); });
    };

    Zarvel.addConstructor = function (fn) {
        if (typeof fn !== 'function')
            throw new TypeError('Zarvel.addConstructor: expects a function');
        if (Zarvel.nativeReady)
            runConstructor(fn);
        else
            constructors.push(fn);
    };

    Zarvel.define = function (path, factory) {
        var names = String(path).split('.');
        var last = names.pop();
        var owner = root;
        names.forEach(function (name) {
            if (owner[name] === undefined || owner[name] === null)
                install(owner, name, {});
            owner = owner[name];
        });
        var api = factory(Zarvel);
        install(owner, last, api);
        return api;
    };

    // Browser objects such as navigator expose getter-only members (navigator.geolocation); an own data
    // property shadows them where a plain assignment would fail.
    function install(owner, name, value) {
        Object.defineProperty(owner, name, { value: value, writable: true, enumerable: true, configurable: true });
    }

    // Globals the native side assigns. The page-load script writes DeviceInfo and, in the same evaluation,
    // window.Settings; "deviceready" waits for a timer so that it comes after both.
    Object.defineProperty(root, 'DeviceInfo', {
        configurable: true,
        enumerable: true,
        get: function () { return deviceInfo; },
        set: function (value) {
            deviceInfo = value;
            if (!Zarvel.nativeReady)
                root.setTimeout(Zarvel.onNativeReady, 0);
        }
    });
    // Data properties, so that the native side's `var invokeString = "...";` simply assigns them.
    if (!('Settings' in root))
        root.Settings = undefined;
    if (!('invokeString' in root))
        root.invokeString = undefined;

    // The page's console also goes to the app's log on the native side ("[LEVEL] message"), where a developer
    // running the app from a terminal sees it. The browser's own console keeps working as before.
    var CONSOLE_LEVELS = { log: 'INFO', info: 'INFO', debug: 'DEBUG', warn: 'WARN', error: 'ERROR' };
    var forwardingConsole = false;

    function isError(value) {
        return value instanceof Error || Object.prototype.toString.call(value) === '[object Error]';
    }

    // "TypeError: message" and then the stack (WebKit's stack leaves the message out). One message is one
    // log line on the native side, which shows the line breaks escaped.
    function errorText(error) {
        var head = String(error);
        var stack = typeof error.stack === 'string' ? error.stack.trim() : '';
        return stack && stack.indexOf(head) !== 0 ? head + '\n' + stack : stack || head;
    }

    function consoleText(args) {
        return Array.prototype.map.call(args, function (arg) {
            if (typeof arg === 'string')
                return arg;
            if (isError(arg))
                return errorText(arg);
            try {
                var json = JSON.stringify(arg);
                return json === undefined ? String(arg) : json;
            } catch (e) {
                return String(arg);
            }
        }).join(' ');
    }

    function forwardConsole(console) {
        Object.keys(CONSOLE_LEVELS).forEach(function (method) {
            var original = typeof console[method] === 'function' ? console[method] : function () {};
            console[method] = function () {
                original.apply(console, arguments);
                // A failure while forwarding reports through the console itself: never loop.
                if (forwardingConsole)
                    return;
                forwardingConsole = true;
                try {
                    Zarvel.exec(null, null, 'com.zarvel.debugconsole', 'log', [consoleText(arguments)],
                                { logLevel: CONSOLE_LEVELS[method] });
                } catch (e) {
                    // The bridge refused the message; the browser's console already has it.
                } finally {
                    forwardingConsole = false;
                }
            };
        });
    }

    if (root.console)
        forwardConsole(root.console);

    root.Zarvel = Zarvel;
})(typeof window !== 'undefined' ? window : globalThis);
