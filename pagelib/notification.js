/*
 * notification.js: native dialogs and vibration for the page. Load it after zarvel.js:
 *
 *     <script src="zarvel.js"></script>
 *     <script src="notification.js"></script>
 *
 * navigator.notification.alert(message, callback, title, buttonName) shows a dialog with one button and calls
 * callback() when it is pressed. navigator.notification.confirm(message, callback, title, buttonLabels) shows one
 * button per label and calls callback(number) with the pressed button's number, counting from 1. The title
 * defaults to "Alert", the button of alert to "OK" and the buttons of confirm to "OK,Cancel". The call returns at
 * once; several dialogs may be open together, each answering its own callback. Called without a callback,
 * alert and confirm return a Promise of what the callback would receive.
 *
 * navigator.notification.vibrate(ms) vibrates for about ms milliseconds (the device's own short vibration
 * without a duration); a device without a vibrator does nothing.
 *
 * The page's own window.alert(), confirm() and prompt() are shown as native dialogs by the shell itself.
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('notification.js needs zarvel.js, loaded before it');

    var SERVICE = 'com.zarvel.notification';

    function requireCallback(callback, what) {
        if (callback !== undefined && callback !== null && typeof callback !== 'function')
            throw new TypeError('navigator.notification.' + what + ': callback must be a function');
    }

    // The native side splits the label at every comma, so a label with a comma of its own cannot be a button.
    function buttonLabelOf(labels, what) {
        if (typeof labels === 'string')
            return labels;
        if (!Array.isArray(labels) || labels.some(function (label) { return typeof label !== 'string'; }))
            throw new TypeError('navigator.notification.' + what + ': button labels must be a string or strings');
        if (labels.some(function (label) { return label.indexOf(',') >= 0; }))
            throw new TypeError('navigator.notification.' + what + ': a button label cannot hold a comma');
        return labels.join(',');
    }

    function show(message, callback, title, buttonLabel, answer) {
        var options = {};
        if (title !== undefined && title !== null)
            options.title = String(title);
        if (buttonLabel !== undefined)
            options.buttonLabel = buttonLabel;
        var success = callback ? function (number) { answer(callback, number); } : null;
        Zarvel.exec(success, null, SERVICE, 'alert', [message === undefined ? null : message], options);
    }

    Zarvel.define('navigator.notification', function () {
        return {
            alert: function (message, callback, title, buttonName) {
                requireCallback(callback, 'alert');
                var label = buttonName === undefined || buttonName === null ? undefined : String(buttonName);
                // One button: the label is not split on the page's behalf, but it is on the native side.
                if (label !== undefined && label.indexOf(',') >= 0)
                    throw new TypeError('navigator.notification.alert: a button label cannot hold a comma');
                return Zarvel.promised(callback, null, function (done) {
                    show(message, done, title, label, function (fn) { fn(); });
                });
            },

            confirm: function (message, callback, title, buttonLabels) {
                requireCallback(callback, 'confirm');
                var labels = buttonLabels === undefined || buttonLabels === null ? 'OK,Cancel'
                    : buttonLabelOf(buttonLabels, 'confirm');
                return Zarvel.promised(callback, null, function (done) {
                    show(message, done, title, labels, function (fn, number) { fn(number); });
                });
            },

            vibrate: function (ms) {
                var args = typeof ms === 'number' && isFinite(ms) && ms > 0 ? [ms] : [];
                Zarvel.exec(null, null, SERVICE, 'vibrate', args);
            }
        };
    });

})(typeof window !== 'undefined' ? window : globalThis);
