/*
 * media.js: audio playback and recording for the page. Load it after zarvel.js:
 *
 *     <script src="zarvel.js"></script>
 *     <script src="media.js"></script>
 *
 * var sound = new Media(src, onSuccess, onError, onStatus) names a sound: a file of the app's www folder
 * ("sounds/beep.wav"), a file in the documents folder ("documents://notes/memo.wav"), a full path inside the
 * app's folders, or an http:// address (fetched once into the temporary folder, if the whitelist allows the host).
 * Nothing reaches the native side until the first call. play({numberOfLoops}), pause(), stop(), seekTo(ms),
 * startRecord(), stopRecord() and release() return at once; what happens comes back through the callbacks:
 * onStatus(state) on every change of state (Media.MEDIA_STARTING ... MEDIA_STOPPED), onSuccess() when the sound
 * or the recording has stopped, onError(new MediaError(code, message)) on failure. getCurrentPosition and
 * prepare answer a callback, or a Promise when given none.
 *
 * The native side reports every change by calling Zarvel.Media.onStatus(id, messageType, value).
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('media.js needs zarvel.js, loaded before it');

    var SERVICE = 'com.zarvel.media';
    var objects = new Map(); // media id -> Media, until released
    var idSeq = 0;

    function report(what, error) {
        if (root.console && typeof root.console.error === 'function')
            root.console.error('Zarvel: ' + what, error);
    }

    function callSafely(fn, args, what) {
        if (typeof fn !== 'function')
            return;
        try {
            fn.apply(null, args);
        } catch (e) {
            report(what + ' threw', e);
        }
    }

    function requireCallback(callback, what) {
        if (callback !== undefined && callback !== null && typeof callback !== 'function')
            throw new TypeError(what + ' must be a function');
    }

    // The HTML media element's error numbers.
    function MediaError(code, message) {
        this.code = code;
        this.message = message === undefined || message === null ? '' : String(message);
    }
    MediaError.MEDIA_ERR_NONE_ACTIVE = 0;
    MediaError.MEDIA_ERR_ABORTED = 1;
    MediaError.MEDIA_ERR_NETWORK = 2;
    MediaError.MEDIA_ERR_DECODE = 3;
    MediaError.MEDIA_ERR_NONE_SUPPORTED = 4;

    function Media(src, successCallback, errorCallback, statusCallback) {
        if (!(this instanceof Media))
            throw new TypeError('Media: call it with new');
        if (typeof src !== 'string' || src === '')
            throw new TypeError('new Media(src): src must be a non-empty string');
        requireCallback(successCallback, 'new Media(): the success callback');
        requireCallback(errorCallback, 'new Media(): the error callback');
        requireCallback(statusCallback, 'new Media(): the status callback');
        this.id = 'media-' + (++idSeq);
        this.src = src;
        this.successCallback = successCallback || null;
        this.errorCallback = errorCallback || null;
        this.statusCallback = statusCallback || null;
        this._state = Media.MEDIA_NONE;
        this._duration = -1;
        this._position = -1;
        objects.set(this.id, this);
    }

    // Message types of Zarvel.Media.onStatus.
    Media.MEDIA_STATE = 1;
    Media.MEDIA_DURATION = 2;
    Media.MEDIA_POSITION = 3;
    Media.MEDIA_ERROR = 9;
    // States.
    Media.MEDIA_NONE = 0;
    Media.MEDIA_STARTING = 1;
    Media.MEDIA_RUNNING = 2;
    Media.MEDIA_PAUSED = 3;
    Media.MEDIA_STOPPED = 4;
    Media.MEDIA_MSG = ['None', 'Starting', 'Running', 'Paused', 'Stopped'];

    function send(media, action, args, options) {
        Zarvel.exec(null, null, SERVICE, action, [media.id].concat(args || []), options);
    }

    // A call that answers: through the callbacks when any is given, else through a Promise.
    function ask(media, action, args, success, fail, what) {
        requireCallback(success, what + ': the success callback');
        requireCallback(fail, what + ': the error callback');
        return Zarvel.promised(success, fail, function (done, failed) {
            Zarvel.exec(done, failed, SERVICE, action, [media.id].concat(args));
        });
    }

    Media.prototype.prepare = function (success, fail) {
        return ask(this, 'prepare', [this.src], success, fail, 'Media.prepare');
    };

    Media.prototype.play = function (options) {
        var loops = options && options.numberOfLoops;
        if (loops !== undefined && (typeof loops !== 'number' || !isFinite(loops) || loops < 0))
            throw new TypeError('Media.play: numberOfLoops must be a number of passes, 0 for without end');
        send(this, 'play', [this.src], loops === undefined ? null : { numberOfLoops: Math.floor(loops) });
    };

    Media.prototype.pause = function () { send(this, 'pause'); };

    Media.prototype.stop = function () { send(this, 'stop'); };

    Media.prototype.seekTo = function (milliseconds) {
        if (typeof milliseconds !== 'number' || !isFinite(milliseconds) || milliseconds < 0)
            throw new TypeError('Media.seekTo: the position must be a number of milliseconds');
        send(this, 'seekTo', [this.src, milliseconds]);
    };

    Media.prototype.getCurrentPosition = function (success, fail) {
        return ask(this, 'getCurrentPosition', [], success, fail, 'Media.getCurrentPosition');
    };

    // Seconds, or -1 until the native side has told it (when the sound starts playing).
    Media.prototype.getDuration = function () { return this._duration; };

    Media.prototype.startRecord = function () { send(this, 'startAudioRecord', [this.src]); };

    Media.prototype.stopRecord = function () { send(this, 'stopAudioRecord'); };

    Media.prototype.release = function () {
        send(this, 'release');
        objects.delete(this.id);
    };

    function onStatus(id, messageType, value) {
        var media = objects.get(id);
        if (!media)
            return;
        switch (messageType) {
        case Media.MEDIA_STATE:
            media._state = value;
            callSafely(media.statusCallback, [value], 'the Media status callback');
            if (value === Media.MEDIA_STOPPED)
                callSafely(media.successCallback, [], 'the Media success callback');
            break;
        case Media.MEDIA_DURATION:
            media._duration = value;
            break;
        case Media.MEDIA_POSITION:
            media._position = value;
            break;
        case Media.MEDIA_ERROR:
            var error = value && typeof value === 'object' ? new MediaError(value.code, value.message)
                : new MediaError(value);
            callSafely(media.errorCallback, [error], 'the Media error callback');
            break;
        }
    }

    Zarvel.define('Zarvel.Media', function () {
        return { onStatus: onStatus };
    });
    Zarvel.define('Media', function () { return Media; });
    // Shadows the browser's MediaError (of <audio> and <video>) with one that can be made; the codes are the same.
    Zarvel.define('MediaError', function () { return MediaError; });

})(typeof window !== 'undefined' ? window : globalThis);
