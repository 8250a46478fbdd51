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

    var queue = [];           // command texts, oldest first, until the native side fetches them
    var callbacks = new Map(); // callback id -> { success, fail }; a Map so that ids like "toString" stay unknown
    var callbackSeq = 0;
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

    // The native side puts the callback id between single quotes in its answer scripts without escaping it,
    // so ids are built from characters that cannot end or bend a JavaScript string literal. The "_" before the
    // counter never occurs in the service part, which keeps ids unique whatever the service names are.
    function makeCallbackId(service) {
        callbackSeq += 1;
        return service.replace(/[^A-Za-z0-9.]/g, '-') + '_' + callbackSeq;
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
        // Serialised before anything is registered, so arguments that cannot be written leave nothing behind.
        var text = JSON.stringify({
            className: service,
            methodName: action,
            arguments: [callbackId].concat(args),
            options: options === undefined ? null : options
        });
        if (typeof success === 'function' || typeof fail === 'function') {
            callbacks.set(callbackId, {
                success: typeof success === 'function' ? success : null,
                fail: typeof fail === 'function' ? fail : null
            });
        }
        queue.push(text);
        signalNative();
        return callbackId;
    };

    Zarvel.getAndClearQueuedCommands = function () {
        var fetched = queue;
        queue = [];
        return JSON.stringify(fetched);
    };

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
