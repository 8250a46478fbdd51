/*
 * filetransfer.js: uploads and downloads for the page. Load it after zarvel.js and file.js (a download answers
 * with a FileEntry, which file.js defines):
 *
 *     <script src="zarvel.js"></script>
 *     <script src="file.js"></script>
 *     <script src="filetransfer.js"></script>
 *
 * new FileTransfer().upload(filePath, server, success, fail, options) posts one file from the app's folders to
 * `server` as a multipart form; `options` (a FileUploadOptions or a plain object) names the form field of the
 * file (fileKey), the file name and MIME type sent with it, and extra form fields (params). A params member
 * "__cookie" is sent as the request's Cookie header instead of as a field. Any HTTP answer, 404 included, counts
 * as success: the FileUploadResult carries the body as text; responseCode is null, since the native side does
 * not report the status.
 *
 * download(source, target, success, fail) stores the content of the URL `source` at the full path `target` (its
 * folders are made) and answers with the FileEntry of the stored file.
 *
 * Failures reach `fail` as a FileTransferError with a numeric code and the source and target of the transfer.
 * The native side only sends requests to hosts its whitelist allows; a refused download fails with
 * INVALID_URL_ERR.
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('filetransfer.js needs zarvel.js, loaded before it');

    var SERVICE = 'com.zarvel.filetransfer';

    function report(what, error) {
        if (root.console && typeof root.console.error === 'function')
            root.console.error('Zarvel file transfer: ' + what, error);
    }

    function call(callback, value) {
        if (typeof callback !== 'function')
            return;
        try {
            callback(value);
        } catch (e) {
            report('a callback threw', e);
        }
    }

    function FileTransferError(code, source, target) {
        this.code = code === undefined ? null : code;
        this.source = source === undefined ? null : source;
        this.target = target === undefined ? null : target;
    }
    FileTransferError.FILE_NOT_FOUND_ERR = FileTransferError.prototype.FILE_NOT_FOUND_ERR = 1;
    FileTransferError.INVALID_URL_ERR = FileTransferError.prototype.INVALID_URL_ERR = 2;
    FileTransferError.CONNECTION_ERR = FileTransferError.prototype.CONNECTION_ERR = 3;

    // The native side sends the code as decimal text.
    function transferErrorOf(message) {
        if (!message || typeof message !== 'object')
            return new FileTransferError(null, null, null);
        var code = message.code === null || message.code === undefined ? null : Number(message.code);
        return new FileTransferError(code, message.source, message.target);
    }

    function FileUploadOptions(fileKey, fileName, mimeType, params) {
        this.fileKey = fileKey === undefined ? null : fileKey;
        this.fileName = fileName === undefined ? null : fileName;
        this.mimeType = mimeType === undefined ? null : mimeType;
        this.params = params === undefined ? null : params;
    }

    function FileUploadResult(bytesSent, responseCode, response) {
        this.bytesSent = bytesSent === undefined ? null : bytesSent;
        this.responseCode = responseCode === undefined ? null : responseCode;
        this.response = response === undefined ? null : response;
    }

    // The body arrives percent-escaped (UTF-8); a body that was not text arrives as null.
    function decodedBody(text) {
        if (typeof text !== 'string')
            return null;
        try {
            return decodeURIComponent(text);
        } catch (e) {
            return text;
        }
    }

    // A full path, a file URL, or an entry of file.js (its fullPath).
    function pathOf(file) {
        return file && typeof file === 'object' && typeof file.fullPath === 'string' ? file.fullPath : file;
    }

    function FileTransfer() {}

    FileTransfer.prototype.upload = function (filePath, server, success, fail, options) {
        var given = options || {};
        var request = {
            filePath: pathOf(filePath),
            server: server,
            fileKey: given.fileKey,
            fileName: given.fileName,
            mimeType: given.mimeType,
            params: given.params
        };
        return Zarvel.promised(success, fail, function (ok, ko) {
            Zarvel.exec(function (result) { call(ok, result); },
                        function (message) { call(ko, transferErrorOf(message)); },
                        SERVICE, 'upload', [], request);
        });
    };

    FileTransfer.prototype.download = function (source, target, success, fail) {
        return Zarvel.promised(success, fail, function (ok, ko) {
            Zarvel.exec(function (entry) { call(ok, entry); },
                        function (message) { call(ko, transferErrorOf(message)); },
                        SERVICE, 'download', [source, pathOf(target)]);
        });
    };

    Zarvel.define('navigator.fileTransfer', function () {
        return {
            // The cast the native side runs on an upload's result before the success callback gets it.
            _castUploadResult: function (result) {
                if (result && typeof result === 'object' && result.message && typeof result.message === 'object') {
                    var m = result.message;
                    result.message = new FileUploadResult(m.bytesSent, m.responseCode, decodedBody(m.response));
                }
                return result;
            }
        };
    });

    Zarvel.define('FileTransfer', function () { return FileTransfer; });
    Zarvel.define('FileTransferError', function () { return FileTransferError; });
    Zarvel.define('FileUploadOptions', function () { return FileUploadOptions; });
    Zarvel.define('FileUploadResult', function () { return FileUploadResult; });
    Zarvel.define('Zarvel.fileTransfer', function () {
        return {
            FileTransfer: FileTransfer,
            FileTransferError: FileTransferError,
            FileUploadOptions: FileUploadOptions,
            FileUploadResult: FileUploadResult
        };
    });
})(typeof window !== 'undefined' ? window : globalThis);
