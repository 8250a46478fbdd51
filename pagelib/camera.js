/*
 * camera.js: pictures from the camera, the photo library or the saved-photos album. Load it after zarvel.js:
 *
 *     <script src="zarvel.js"></script>
 *     <script src="camera.js"></script>
 *
 * navigator.camera.getPicture(success, fail, options) shows the picker and answers once the user has taken or
 * picked a picture: success(value) gets the Base64 text of the encoded picture (destinationType DATA_URL, with no
 * "data:" prefix) or the file URL of a copy in the app's temporary folder (FILE_URI, the default), or the URL of a
 * picked movie. fail(message) gets "no image selected" when the user cancels, "no camera available" when the
 * source is missing or refused, or the reason the picture could not be read or written.
 *
 * Without callbacks, getPicture(null, null, options) (or getPicture(options)) returns a Promise of the same value,
 * rejected with the message fail would have received.
 *
 * Options (all optional): quality 0..100 (JPEG, default 100), destinationType, sourceType (default CAMERA),
 * allowEdit (a square crop step), encodingType (JPEG or PNG), targetWidth and targetHeight (both or neither: the
 * picture is scaled to fill that size and cropped to it), mediaType (library and album only), correctOrientation
 * (turn the picture upright by its orientation tag), saveToPhotoAlbum (also keep it in the user's pictures).
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('camera.js needs zarvel.js, loaded before it');

    var SERVICE = 'com.zarvel.camera';
    var WHERE = 'navigator.camera.getPicture';

    var Camera = {
        DestinationType: Object.freeze({ DATA_URL: 0, FILE_URI: 1 }),
        PictureSourceType: Object.freeze({ PHOTOLIBRARY: 0, CAMERA: 1, SAVEDPHOTOALBUM: 2 }),
        EncodingType: Object.freeze({ JPEG: 0, PNG: 1 }),
        MediaType: Object.freeze({ PICTURE: 0, VIDEO: 1, ALLMEDIA: 2 })
    };

    var NUMBER_OPTIONS = ['quality', 'destinationType', 'sourceType', 'encodingType', 'targetWidth', 'targetHeight',
        'mediaType'];
    var FLAG_OPTIONS = ['allowEdit', 'correctOrientation', 'saveToPhotoAlbum'];

    function requireCallback(callback, what) {
        if (callback !== undefined && callback !== null && typeof callback !== 'function')
            throw new TypeError(WHERE + ': ' + what + ' must be a function');
    }

    // Only the options the page gives travel, each checked for its kind, so that a mistake is told here rather
    // than read as a default on the native side.
    function optionsOf(options) {
        if (options === undefined || options === null)
            return {};
        if (typeof options !== 'object' || Array.isArray(options))
            throw new TypeError(WHERE + ': options must be an object');
        var sent = {};
        NUMBER_OPTIONS.forEach(function (key) {
            if (options[key] === undefined || options[key] === null)
                return;
            if (typeof options[key] !== 'number' || !isFinite(options[key]))
                throw new TypeError(WHERE + ': options.' + key + ' must be a number');
            sent[key] = options[key];
        });
        FLAG_OPTIONS.forEach(function (key) {
            if (options[key] !== undefined && options[key] !== null)
                sent[key] = !!options[key];
        });
        if ((sent.targetWidth === undefined) !== (sent.targetHeight === undefined))
            throw new TypeError(WHERE + ': options.targetWidth and options.targetHeight go together');
        return sent;
    }

    function getPicture(success, fail, options) {
        // getPicture(options) with no callbacks at all answers by a Promise.
        if (arguments.length === 1 && success !== null && typeof success === 'object') {
            options = success;
            success = undefined;
        }
        requireCallback(success, 'the success callback');
        requireCallback(fail, 'the failure callback');
        var sent = optionsOf(options);
        return Zarvel.promised(success, fail, function (done, failed) {
            Zarvel.exec(done, failed, SERVICE, 'getPicture', [], sent);
        });
    }

    root.Camera = Camera;
    Zarvel.define('navigator.camera', function () {
        return { getPicture: getPicture };
    });

})(typeof window !== 'undefined' ? window : globalThis);
