/*
 * device.js: battery, network connection and accelerometer for the page. Load it after zarvel.js:
 *
 *     <script src="zarvel.js"></script>
 *     <script src="device.js"></script>
 *
 * Battery: the window events "batterystatus", "batterylow" and "batterycritical", each carrying `level`
 * (percent, or null when unknown) and `isPlugged`. The native side only reports changes; the thresholds of
 * "low" and "critical" are decided here (navigator.battery.lowLevel and .criticalLevel). Monitoring runs while
 * at least one listener for these events is registered with window.addEventListener.
 *
 * Network: navigator.network.connection.type holds one of the Connection constants; the native side writes it
 * on each change and then fires "online" or "offline" on the document.
 *
 * Accelerometer: navigator.accelerometer.getCurrentAcceleration / watchAcceleration / clearWatch, over the
 * native side's sample stream, which calls navigator.accelerometer._onAccelUpdate(x, y, z) with values in g.
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('device.js needs zarvel.js, loaded before it');

    function report(what, error) {
        if (root.console && typeof root.console.error === 'function')
            root.console.error('Zarvel: ' + what, error);
    }

    function callSafely(fn, value, what) {
        try {
            fn(value);
        } catch (e) {
            report(what + ' threw', e);
        }
    }

    // ------------------------------------------------------------------------------------------------ battery

    var BATTERY_SERVICE = 'com.zarvel.battery';
    var BATTERY_EVENTS = ['batterystatus', 'batterylow', 'batterycritical'];

    var battery = Zarvel.define('navigator.battery', function () {
        return {
            // Thresholds in percent; an unplugged battery that falls to or below one fires its event once.
            lowLevel: 20,
            criticalLevel: 5,
            // The last status received (null before the first one).
            level: null,
            isPlugged: null
        };
    });

    var batterySession = 0;    // counts starts, so that answers of an earlier session are ignored
    var batteryRunning = false;
    var batteryListeners = []; // { type, listener, capture } registered through window.addEventListener

    // The native side computes the level in single precision (15 % arrives as 15.000000953674316): thresholds
    // are compared on the level rounded to a thousandth.
    function atOrBelow(level, threshold) {
        return Math.round(level * 1000) / 1000 <= threshold;
    }

    function crossedDown(before, now, threshold) {
        return atOrBelow(now, threshold) && (typeof before !== 'number' || !atOrBelow(before, threshold));
    }

    function onBatteryStatus(status) {
        if (!status || typeof status !== 'object')
            return;
        var before = { level: battery.level, isPlugged: battery.isPlugged };
        var level = typeof status.level === 'number' ? status.level : null;
        var isPlugged = status.isPlugged === true;
        battery.level = level;
        battery.isPlugged = isPlugged;
        var data = { level: level, isPlugged: isPlugged };
        if (level !== before.level || isPlugged !== before.isPlugged)
            Zarvel.fireEvent('batterystatus', root, data);
        if (isPlugged || level === null)
            return;
        if (crossedDown(before.level, level, battery.lowLevel))
            Zarvel.fireEvent('batterylow', root, data);
        if (crossedDown(before.level, level, battery.criticalLevel))
            Zarvel.fireEvent('batterycritical', root, data);
    }

    function startBattery() {
        batteryRunning = true;
        batterySession += 1;
        var session = batterySession;
        // A new session reports its first status whatever the last one of an earlier session was.
        battery.level = null;
        battery.isPlugged = null;
        Zarvel.exec(function (status) {
            if (batteryRunning && session === batterySession)
                onBatteryStatus(status);
        }, null, BATTERY_SERVICE, 'start', []);
    }

    function stopBattery() {
        batteryRunning = false;
        Zarvel.exec(null, null, BATTERY_SERVICE, 'stop', []);
    }

    function captureOf(options) {
        return typeof options === 'boolean' ? options : !!(options && options.capture);
    }

    function findListener(type, listener, capture) {
        for (var i = 0; i < batteryListeners.length; i += 1) {
            var entry = batteryListeners[i];
            if (entry.type === type && entry.listener === listener && entry.capture === capture)
                return i;
        }
        return -1;
    }

    function forgetListener(entry) {
        var index = batteryListeners.indexOf(entry);
        if (index < 0)
            return;
        batteryListeners.splice(index, 1);
        if (batteryListeners.length === 0 && batteryRunning)
            stopBattery();
    }

    function isBatteryEvent(type) {
        return BATTERY_EVENTS.indexOf(type) >= 0;
    }

    // The window's own listener registry stays the one that dispatches; these wrappers only count the battery
    // listeners, the way the DOM does (the same listener and capture flag twice counts once).
    var addListener = root.addEventListener;
    var removeListener = root.removeEventListener;

    root.addEventListener = function (type, listener, options) {
        var result = addListener.apply(this || root, arguments);
        if (!isBatteryEvent(type) || !listener)
            return result;
        var capture = captureOf(options);
        if (findListener(type, listener, capture) >= 0)
            return result;
        var entry = { type: type, listener: listener, capture: capture };
        batteryListeners.push(entry);
        // A "once" listener leaves the window's registry by itself after its event.
        if (options && typeof options === 'object' && options.once)
            addListener.call(this || root, type, function () { forgetListener(entry); }, { once: true, capture: capture });
        if (batteryListeners.length === 1 && !batteryRunning)
            startBattery();
        return result;
    };

    root.removeEventListener = function (type, listener, options) {
        var result = removeListener.apply(this || root, arguments);
        if (isBatteryEvent(type)) {
            var index = findListener(type, listener, captureOf(options));
            if (index >= 0)
                forgetListener(batteryListeners[index]);
        }
        return result;
    };

    // ------------------------------------------------------------------------------------------------ network

    var Connection = Zarvel.define('Connection', function () {
        return Object.freeze({
            UNKNOWN: 'unknown',
            ETHERNET: 'ethernet',
            WIFI: 'wifi',
            CELL_2G: '2g',
            CELL_3G: '3g',
            CELL_4G: '4g',
            NONE: 'none'
        });
    });

    var connectionType = Connection.UNKNOWN;
    var connectionTypeWritten = false;
    var connection = {};
    // The native side assigns the type on each change; until it does, the type comes from DeviceInfo.
    Object.defineProperty(connection, 'type', {
        enumerable: true,
        get: function () { return connectionType; },
        set: function (value) {
            connectionType = String(value);
            connectionTypeWritten = true;
        }
    });

    Zarvel.define('navigator.network', function () {
        return { connection: connection };
    });

    Zarvel.addConstructor(function () {
        var info = root.DeviceInfo && root.DeviceInfo.connection;
        if (!connectionTypeWritten && info && typeof info.type === 'string')
            connectionType = info.type;
    });

    // ------------------------------------------------------------------------------------------ accelerometer

    var ACCELEROMETER_SERVICE = 'com.zarvel.accelerometer';
    var DEFAULT_INTERVAL = 100;  // ms; the native side's own default
    var SHORTEST_INTERVAL = 40;  // ms; the native side's bounds
    var LONGEST_INTERVAL = 1000;

    var watches = new Map();     // watch id -> { success, frequency, last }
    var pendingReads = [];       // success callbacks waiting for the next sample
    var watchSeq = 0;
    var streamInterval = null;   // the interval the native stream runs at, null when stopped

    function frequencyOf(options) {
        var frequency = options && Number(options.frequency);
        return frequency > 0 && isFinite(frequency) ? frequency : DEFAULT_INTERVAL;
    }

    // Runs the native stream at the shortest interval anyone asks for, and stops it when no one does.
    function updateStream() {
        var wanted = null;
        if (pendingReads.length > 0)
            wanted = streamInterval === null ? DEFAULT_INTERVAL : streamInterval;
        watches.forEach(function (watch) {
            wanted = wanted === null ? watch.frequency : Math.min(wanted, watch.frequency);
        });
        if (wanted !== null)
            wanted = Math.min(LONGEST_INTERVAL, Math.max(SHORTEST_INTERVAL, wanted));
        if (wanted === streamInterval)
            return;
        streamInterval = wanted;
        if (wanted === null)
            Zarvel.exec(null, null, ACCELEROMETER_SERVICE, 'stop', []);
        else
            Zarvel.exec(null, null, ACCELEROMETER_SERVICE, 'start', [], { frequency: wanted });
    }

    function requireFunction(fn, what) {
        if (typeof fn !== 'function')
            throw new TypeError('navigator.accelerometer.' + what + ': success must be a function');
    }

    Zarvel.define('navigator.accelerometer', function () {
        return {
            // The next sample, once. Without an accelerometer no sample ever comes.
            // Without callbacks: a Promise of the next sample.
            getCurrentAcceleration: function (success, error, options) {
                return Zarvel.promised(success, error, function (next) {
                    requireFunction(next, 'getCurrentAcceleration');
                    pendingReads.push(next);
                    updateStream();
                });
            },

            // Every sample, at most about once per options.frequency milliseconds (default 100).
            watchAcceleration: function (success, error, options) {
                requireFunction(success, 'watchAcceleration');
                watchSeq += 1;
                var id = 'accel-' + watchSeq;
                watches.set(id, { success: success, frequency: frequencyOf(options), last: null });
                updateStream();
                return id;
            },

            clearWatch: function (id) {
                if (watches.delete(id))
                    updateStream();
            },

            _onAccelUpdate: function (x, y, z) {
                var now = Date.now();
                var acceleration = { x: x, y: y, z: z, timestamp: now };
                var reads = pendingReads;
                pendingReads = [];
                reads.forEach(function (success) {
                    callSafely(success, acceleration, 'a getCurrentAcceleration callback');
                });
                // A watch slower than the stream takes the sample due nearest its own pace.
                var half = (streamInterval === null ? DEFAULT_INTERVAL : streamInterval) / 2;
                Array.from(watches.entries()).forEach(function (pair) {
                    var watch = pair[1];
                    // A callback may have cleared this watch during this sample.
                    if (!watches.has(pair[0]))
                        return;
                    if (watch.last !== null && now - watch.last + half < watch.frequency)
                        return;
                    watch.last = now;
                    callSafely(watch.success, acceleration, 'a watchAcceleration callback');
                });
                updateStream();
            }
        };
    });

})(typeof window !== 'undefined' ? window : globalThis);
