/*
 * capture.js: media capture (pictures, movies and sounds) and the format data of media files. Load it after
 * zarvel.js:
 *
 *     <script src="zarvel.js"></script>
 *     <script src="capture.js"></script>
 *
 * navigator.device.capture.captureImage(success, fail, options) shows the camera; captureVideo records a movie
 * with it; captureAudio shows the recorder screen (record, stop, record again, Done). success(mediaFiles) gets
 * an array of MediaFile objects ({name, fullPath, type, lastModifiedDate, size}); fail(error) gets a
 * CaptureError whose code is one of CaptureError.CAPTURE_* (CAPTURE_NO_MEDIA_FILES when the person cancels or
 * closes the recorder without recording, CAPTURE_APPLICATION_BUSY while the recorder is up,
 * CAPTURE_NOT_SUPPORTED without a camera, video recording or sound recording).
 *
 * Options (all optional): limit (how many files, one after the other, default 1; the files taken before a
 * cancel are kept), duration (captureAudio: seconds each recording may last; 0 or none: no limit), mode
 * (captureImage: one of supportedImageModes, or a MIME type; "image/png" gives PNG data).
 *
 * mediaFile.getFormatData(success, fail) answers a MediaFileData ({codecs, bitrate, height, width, duration}).
 * Without callbacks every call returns a Promise, rejected with the CaptureError fail would have received.
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('capture.js needs zarvel.js, loaded before it');

    var SERVICE = 'com.zarvel.capture';

    function CaptureError(code) {
        this.code = code === undefined || code === null ? CaptureError.CAPTURE_INTERNAL_ERR : code;
    }
    CaptureError.CAPTURE_INTERNAL_ERR = 0;
    CaptureError.CAPTURE_APPLICATION_BUSY = 1;
    CaptureError.CAPTURE_INVALID_ARGUMENT = 2;
    CaptureError.CAPTURE_NO_MEDIA_FILES = 3;
    CaptureError.CAPTURE_NOT_SUPPORTED = 20;

    // The native side answers failures as {"code": n}.
    function errorOf(message) {
        if (message instanceof CaptureError)
            return message;
        return new CaptureError(message && typeof message === 'object' ? message.code : undefined);
    }

    function MediaFileData(codecs, bitrate, height, width, duration) {
        this.codecs = codecs === undefined ? null : codecs;
        this.bitrate = bitrate || 0;
        this.height = height || 0;
        this.width = width || 0;
        this.duration = duration || 0;
    }

    function MediaFile(name, fullPath, type, lastModifiedDate, size) {
        this.name = name === undefined ? null : name;
        this.fullPath = fullPath === undefined ? null : fullPath;
        this.type = type === undefined ? null : type;
        this.lastModifiedDate = lastModifiedDate === undefined ? null : lastModifiedDate;
        this.size = size || 0;
    }

    function requireCallback(callback, what, where) {
        if (callback !== undefined && callback !== null && typeof callback !== 'function')
            throw new TypeError(where + ': ' + what + ' must be a function');
    }

    MediaFile.prototype.getFormatData = function (success, fail) {
        var where = 'MediaFile.getFormatData';
        requireCallback(success, 'the success callback', where);
        requireCallback(fail, 'the failure callback', where);
        if (typeof this.fullPath !== 'string' || this.fullPath === '')
            throw new TypeError(where + ': the media file has no fullPath');
        var args = [this.fullPath];
        if (typeof this.type === 'string' && this.type !== '')
            args.push(this.type);
        return Zarvel.promised(success, fail, function (done, failed) {
            Zarvel.exec(function (data) {
                data = data || {};
                done(new MediaFileData(data.codecs, data.bitrate, data.height, data.width, data.duration));
            }, function (message) {
                failed(errorOf(message));
            }, SERVICE, 'getFormatData', args, null);
        });
    };

    function ConfigurationData(type, height, width) {
        this.type = type;
        this.height = height || 0;
        this.width = width || 0;
    }

    function CaptureAudioOptions() {
        this.limit = 1;
        this.duration = 0;
        this.mode = null;
    }
    function CaptureImageOptions() {
        this.limit = 1;
        this.mode = null;
    }
    function CaptureVideoOptions() {
        this.limit = 1;
        this.duration = 0;
        this.mode = null;
    }

    function modeOf(mode, where) {
        if (mode === undefined || mode === null)
            return undefined;
        if (typeof mode === 'string')
            return mode;
        if (typeof mode === 'object' && typeof mode.type === 'string')
            return mode.type;
        throw new TypeError(where + ': options.mode must be a MIME type or one of the supported modes');
    }

    // The options each action sends, checked here so that a mistake is told to the page rather than read as a
    // default on the native side; and the limit, which the library keeps.
    function requestOf(options, where, keys) {
        if (options === undefined || options === null)
            options = {};
        if (typeof options !== 'object' || Array.isArray(options))
            throw new TypeError(where + ': options must be an object');
        var limit = options.limit === undefined || options.limit === null ? 1 : options.limit;
        if (typeof limit !== 'number' || !isFinite(limit) || limit < 1 || Math.floor(limit) !== limit)
            throw new TypeError(where + ': options.limit must be a whole number from 1');
        var sent = {};
        if (keys.indexOf('duration') >= 0 && options.duration !== undefined && options.duration !== null) {
            if (typeof options.duration !== 'number' || !isFinite(options.duration) || options.duration < 0)
                throw new TypeError(where + ': options.duration must be a number of seconds, 0 or more');
            sent.duration = options.duration;
        }
        if (keys.indexOf('mode') >= 0) {
            var mode = modeOf(options.mode, where);
            if (mode !== undefined)
                sent.mode = mode;
        }
        return { limit: limit, options: sent };
    }

    // Captures up to `limit` files one request after the other. A cancel after the first file ends the series
    // with what was taken; any other failure is the answer.
    function captureSeries(action, success, fail, options, keys) {
        var where = 'navigator.device.capture.' + action;
        if (success !== null && typeof success === 'object' && fail === undefined && options === undefined) {
            options = success;
            success = undefined;
        }
        requireCallback(success, 'the success callback', where);
        requireCallback(fail, 'the failure callback', where);
        var request = requestOf(options, where, keys);
        return Zarvel.promised(success, fail, function (done, failed) {
            var files = [];
            function next() {
                Zarvel.exec(function (captured) {
                    files = files.concat(captured || []);
                    if (files.length >= request.limit)
                        done(files);
                    else
                        next();
                }, function (message) {
                    var error = errorOf(message);
                    if (files.length > 0 && error.code === CaptureError.CAPTURE_NO_MEDIA_FILES)
                        done(files);
                    else
                        failed(error);
                }, SERVICE, action, [], request.options);
            }
            next();
        });
    }

    function modesOf(list) {
        if (!Array.isArray(list))
            return [];
        return list.map(function (mode) { return new ConfigurationData(mode.type, mode.height, mode.width); });
    }

    var capture = {
        supportedAudioModes: [],
        supportedImageModes: [],
        supportedVideoModes: [],

        captureAudio: function (success, fail, options) {
            return captureSeries('captureAudio', success, fail, options, ['duration']);
        },
        captureImage: function (success, fail, options) {
            return captureSeries('captureImage', success, fail, options, ['mode']);
        },
        captureVideo: function (success, fail, options) {
            return captureSeries('captureVideo', success, fail, options, []);
        },

        // Called by the native side with the modes the device supports.
        setSupportedModes: function (modes) {
            modes = modes || {};
            capture.supportedImageModes = modesOf(modes.image);
            capture.supportedVideoModes = modesOf(modes.video);
            capture.supportedAudioModes = modesOf(modes.audio);
        },

        // The cast the native side passes captured files through: plain objects become MediaFile objects.
        _castMediaFile: function (result) {
            if (result && Array.isArray(result.message)) {
                result.message = result.message.map(function (file) {
                    var date = typeof file.lastModifiedDate === 'number' ? new Date(file.lastModifiedDate) : null;
                    return new MediaFile(file.name, file.fullPath, file.type, date, file.size);
                });
            }
            return result;
        }
    };

    root.CaptureError = CaptureError;
    root.MediaFile = MediaFile;
    root.MediaFileData = MediaFileData;
    root.ConfigurationData = ConfigurationData;
    root.CaptureAudioOptions = CaptureAudioOptions;
    root.CaptureImageOptions = CaptureImageOptions;
    root.CaptureVideoOptions = CaptureVideoOptions;
    Zarvel.define('navigator.device.capture', function () { return capture; });

    // The modes are asked for once the native side is ready; it answers through setSupportedModes.
    Zarvel.addConstructor(function () {
        Zarvel.exec(null, null, SERVICE, 'getMediaModes', [], null);
    });

})(typeof window !== 'undefined' ? window : globalThis);
