/*
 * geolocation.js: position and compass for the page. Load it after zarvel.js:
 *
 *     <script src="zarvel.js"></script>
 *     <script src="geolocation.js"></script>
 *
 * Position: navigator.geolocation.getCurrentPosition / watchPosition / clearWatch in the shape of the W3C
 * Geolocation API, with maximumAge, timeout and enableHighAccuracy. The native side pushes every fix through
 * navigator.geolocation.setLocation(position) and failures through navigator.geolocation.setError(error) from
 * the moment updates start; this file starts them while anyone waits for a position and stops them after.
 *
 * Compass: navigator.compass.getCurrentHeading / watchHeading / clearWatch. The native side keeps one compass
 * watch; the watches of the page share it, at the finest filter any of them asks for.
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('geolocation.js needs zarvel.js, loaded before it');

    var SERVICE = 'com.zarvel.geolocation';
    // The native side's message when the user or the system refuses; it arrives with code 1 or 2.
    var NOT_AUTHORIZED = 'App is not authorized for Location Services';
    // enableHighAccuracy asks for the best accuracy; without it the device keeps its default, which on Linux is
    // also GeoClue's exact level, because a lower level there shuts out the GPS (a device without a Wi-Fi
    // location service would get no position at all).
    var HIGH_ACCURACY_METRES = 0;

    function report(what, error) {
        if (root.console && typeof root.console.error === 'function')
            root.console.error('Zarvel: ' + what, error);
    }

    function callSafely(fn, value, what) {
        if (typeof fn !== 'function')
            return;
        try {
            fn(value);
        } catch (e) {
            report(what + ' threw', e);
        }
    }

    function later(fn) {
        Promise.resolve().then(fn);
    }

    // ------------------------------------------------------------------------------------------------ the types

    function PositionError(code, message) {
        this.code = code;
        this.message = message || '';
    }
    PositionError.PERMISSION_DENIED = 1;
    PositionError.POSITION_UNAVAILABLE = 2;
    PositionError.TIMEOUT = 3;
    PositionError.prototype.PERMISSION_DENIED = 1;
    PositionError.prototype.POSITION_UNAVAILABLE = 2;
    PositionError.prototype.TIMEOUT = 3;

    function Coordinates(latitude, longitude, altitude, accuracy, altitudeAccuracy, heading, speed) {
        this.latitude = latitude;
        this.longitude = longitude;
        this.altitude = altitude;
        this.accuracy = accuracy;
        this.altitudeAccuracy = altitudeAccuracy;
        this.heading = heading;
        this.speed = speed;
    }

    function Position(coords, timestamp) {
        this.coords = coords;
        this.timestamp = timestamp;
    }

    function CompassError(code) {
        this.code = code;
    }
    CompassError.COMPASS_INTERNAL_ERR = 0;
    CompassError.COMPASS_NOT_SUPPORTED = 20;

    Zarvel.define('PositionError', function () { return PositionError; });
    Zarvel.define('Coordinates', function () { return Coordinates; });
    Zarvel.define('Position', function () { return Position; });
    Zarvel.define('CompassError', function () { return CompassError; });

    // The platform says "unknown" with a negative number; the web says it with null.
    function known(value) {
        return typeof value === 'number' && isFinite(value) && value >= 0 ? value : null;
    }

    function toPosition(native) {
        var c = native && native.coords ? native.coords : {};
        var altitudeAccuracy = known(c.altitudeAccuracy);
        var coords = new Coordinates(Number(c.latitude), Number(c.longitude),
                                     altitudeAccuracy === null ? null : Number(c.altitude), known(c.accuracy),
                                     altitudeAccuracy, known(c.heading), known(c.speed));
        return new Position(coords, Number(native && native.timestamp));
    }

    function toPositionError(native) {
        var code = native && native.code;
        var message = native && typeof native.message === 'string' ? native.message : '';
        if (code === 1 || message === NOT_AUTHORIZED)
            return new PositionError(PositionError.PERMISSION_DENIED, message);
        return new PositionError(PositionError.POSITION_UNAVAILABLE, message);
    }

    // ------------------------------------------------------------------------------------------------- position

    var lastPosition = null;     // the last Position received, for maximumAge
    var requests = [];           // getCurrentPosition requests waiting: { success, error, timer, high }
    var watches = new Map();     // watch id -> { success, error, timer, high }
    var watchSeq = 0;
    var running = null;          // null when the native updates are off, else whether high accuracy was asked for
    var hostStarted = false;     // the app started updates at launch ("EnableLocation"): they are never stopped here
    var pageStarted = false;     // this page has started updates itself (fixes after its stop are not the app's)

    function optionsOf(options) {
        var o = options && typeof options === 'object' ? options : {};
        var maximumAge = Number(o.maximumAge);
        var timeout = o.timeout === undefined || o.timeout === null ? Infinity : Number(o.timeout);
        return {
            maximumAge: maximumAge > 0 ? maximumAge : 0,
            timeout: isNaN(timeout) ? Infinity : Math.max(0, timeout),
            high: !!o.enableHighAccuracy
        };
    }

    function wantsHighAccuracy() {
        var high = requests.some(function (r) { return r.high; });
        watches.forEach(function (w) { high = high || w.high; });
        return high;
    }

    // Runs the native updates while anyone waits, at the accuracy the most demanding one asks for.
    function updateNative() {
        var wanted = requests.length > 0 || watches.size > 0;
        if (!wanted) {
            if (running !== null && !hostStarted) {
                running = null;
                Zarvel.exec(null, null, SERVICE, 'stopLocation', []);
            }
            return;
        }
        // Started once, and again only to raise the accuracy: lowering it would only cost a restart.
        var high = wantsHighAccuracy();
        if (running === true || running === high)
            return;
        running = high;
        pageStarted = true;
        Zarvel.exec(null, null, SERVICE, 'startLocation', [], high ? { desiredAccuracy: HIGH_ACCURACY_METRES } : {});
    }

    function startTimer(entry, timeout, onTimeout) {
        if (timeout === Infinity)
            return;
        entry.timer = root.setTimeout(onTimeout, timeout);
    }

    function stopTimer(entry) {
        if (entry.timer !== undefined && entry.timer !== null)
            root.clearTimeout(entry.timer);
        entry.timer = null;
    }

    function finishRequest(entry) {
        var index = requests.indexOf(entry);
        if (index < 0)
            return false;
        requests.splice(index, 1);
        stopTimer(entry);
        updateNative();
        return true;
    }

    function requireFunction(fn, what) {
        if (typeof fn !== 'function')
            throw new TypeError('navigator.geolocation.' + what + ': success must be a function');
    }

    function getCurrentPosition(success, error, options) {
        var o = optionsOf(options);
        if (lastPosition && o.maximumAge > 0 && Date.now() - lastPosition.timestamp <= o.maximumAge) {
            var cached = lastPosition;
            later(function () { callSafely(success, cached, 'a getCurrentPosition callback'); });
            return;
        }
        var entry = { success: success, error: error, timer: null, high: o.high };
        requests.push(entry);
        startTimer(entry, o.timeout, function () {
            if (finishRequest(entry))
                callSafely(error, new PositionError(PositionError.TIMEOUT, 'Timeout expired'),
                           'a getCurrentPosition error callback');
        });
        updateNative();
    }

    function onPosition(native) {
        if (running === null && !pageStarted)
            hostStarted = true;
        var position = toPosition(native);
        lastPosition = position;
        var answered = requests;
        requests = [];
        answered.forEach(function (entry) {
            stopTimer(entry);
            callSafely(entry.success, position, 'a getCurrentPosition callback');
        });
        Array.from(watches.values()).forEach(function (watch) {
            stopTimer(watch);
            callSafely(watch.success, position, 'a watchPosition callback');
        });
        updateNative();
    }

    function onError(native) {
        // Any failure ends the native updates; a later request starts them again.
        running = null;
        hostStarted = false;
        var error = toPositionError(native);
        var failed = requests;
        requests = [];
        failed.forEach(function (entry) {
            stopTimer(entry);
            callSafely(entry.error, error, 'a getCurrentPosition error callback');
        });
        // Watches stay registered, as on the web; they hear the error and wait for the next start.
        Array.from(watches.values()).forEach(function (watch) {
            callSafely(watch.error, error, 'a watchPosition error callback');
        });
    }

    Zarvel.define('navigator.geolocation', function () {
        return {
            // With no success function (getCurrentPosition() or getCurrentPosition(options)) it returns a
            // Promise of the Position that rejects with a PositionError.
            getCurrentPosition: function (success, error, options) {
                if (typeof success !== 'function' && (success === undefined || success === null ||
                                                      typeof success === 'object') && error === undefined) {
                    var promiseOptions = success;
                    return new Promise(function (resolve, reject) {
                        getCurrentPosition(resolve, reject, promiseOptions);
                    });
                }
                requireFunction(success, 'getCurrentPosition');
                getCurrentPosition(success, error, options);
                return undefined;
            },

            watchPosition: function (success, error, options) {
                requireFunction(success, 'watchPosition');
                var o = optionsOf(options);
                watchSeq += 1;
                var id = 'position-' + watchSeq;
                var watch = { success: success, error: error, timer: null, high: o.high };
                watches.set(id, watch);
                if (lastPosition && o.maximumAge > 0 && Date.now() - lastPosition.timestamp <= o.maximumAge) {
                    var cached = lastPosition;
                    later(function () {
                        if (watches.get(id) === watch)
                            callSafely(success, cached, 'a watchPosition callback');
                    });
                } else {
                    // The timeout covers the wait for the first position.
                    startTimer(watch, o.timeout, function () {
                        watch.timer = null;
                        callSafely(error, new PositionError(PositionError.TIMEOUT, 'Timeout expired'),
                                   'a watchPosition error callback');
                    });
                }
                updateNative();
                return id;
            },

            clearWatch: function (id) {
                var watch = watches.get(id);
                if (!watch)
                    return;
                stopTimer(watch);
                watches.delete(id);
                updateNative();
            },

            // Called by the native side.
            setLocation: onPosition,
            setError: onError,

            // The last position received, or null.
            get lastPosition() { return lastPosition; }
        };
    });

    // -------------------------------------------------------------------------------------------------- compass

    var headingWatches = new Map();  // watch id -> { success, error, filter }
    var headingSeq = 0;
    var nativeWatch = null;          // { id, filter, readings } of the one native watch, or null

    function toCompassError(native) {
        return new CompassError(native && typeof native.code === 'number' ? native.code
                                                                          : CompassError.COMPASS_INTERNAL_ERR);
    }

    function finestFilter() {
        var filter = null;
        headingWatches.forEach(function (w) { filter = filter === null ? w.filter : Math.min(filter, w.filter); });
        return filter;
    }

    // Keeps one native watch at the finest filter of the page's watches; none when there are none.
    function updateNativeWatch() {
        var filter = finestFilter();
        if (filter === null) {
            if (nativeWatch) {
                nativeWatch = null;
                Zarvel.exec(null, null, SERVICE, 'stopHeading', []);
            }
            return;
        }
        if (nativeWatch && nativeWatch.filter === filter)
            return;
        var watch = { id: null, filter: filter, readings: 0 };
        nativeWatch = watch;
        // The watch it replaces gets a last answer on the native side; only the current one is heard.
        watch.id = Zarvel.exec(function (heading) {
            if (nativeWatch !== watch)
                return;
            watch.readings += 1;
            Array.from(headingWatches.values()).forEach(function (w) {
                callSafely(w.success, heading, 'a watchHeading callback');
            });
        }, function (error) {
            if (nativeWatch !== watch)
                return;
            var compassError = toCompassError(error);
            Array.from(headingWatches.values()).forEach(function (w) {
                callSafely(w.error, compassError, 'a watchHeading error callback');
            });
            // The native side ends a watch with its error. One that had worked is asked for again, so the
            // watches go on after a passing failure; one that never worked is left ended.
            nativeWatch = null;
            if (watch.readings > 0 && compassError.code !== CompassError.COMPASS_NOT_SUPPORTED)
                updateNativeWatch();
        }, SERVICE, 'watchHeadingFilter', [], { filter: filter });
    }

    function filterOf(options) {
        var filter = options && Number(options.filter);
        return filter > 0 && isFinite(filter) ? filter : 0;
    }

    Zarvel.define('navigator.compass', function () {
        return {
            // The next reading, once. With no success function it returns a Promise of the heading that
            // rejects with a CompassError.
            getCurrentHeading: function (success, error) {
                if (success !== undefined && success !== null && typeof success !== 'function')
                    throw new TypeError('navigator.compass.getCurrentHeading: success must be a function');
                return Zarvel.promised(success, error, function (done, fail) {
                    Zarvel.exec(function (heading) {
                        callSafely(done, heading, 'a getCurrentHeading callback');
                    }, function (e) {
                        callSafely(fail, toCompassError(e), 'a getCurrentHeading error callback');
                    }, SERVICE, 'getCurrentHeading', []);
                });
            },

            // Every reading that turned at least options.filter degrees (default: every reading).
            watchHeading: function (success, error, options) {
                if (typeof success !== 'function')
                    throw new TypeError('navigator.compass.watchHeading: success must be a function');
                headingSeq += 1;
                var id = 'heading-' + headingSeq;
                headingWatches.set(id, { success: success, error: error, filter: filterOf(options) });
                updateNativeWatch();
                return id;
            },

            clearWatch: function (id) {
                if (headingWatches.delete(id))
                    updateNativeWatch();
            }
        };
    });

})(typeof window !== 'undefined' ? window : globalThis);
