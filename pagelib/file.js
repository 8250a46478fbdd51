/*
 * file.js: the page's file system, in the shape of the W3C File API (Directories and System; Writer).
 *
 * Load it after zarvel.js:
 *
 *     <script src="zarvel.js"></script>
 *     <script src="file.js"></script>
 *
 * Two file systems, LocalFileSystem.TEMPORARY (the app's temporary folder, emptied when the app ends) and
 * LocalFileSystem.PERSISTENT (its documents folder), reached with window.requestFileSystem. Entries carry the
 * full device path of their item in `fullPath`, and every call hands that path back to the native side
 * ("com.zarvel.file"), which keeps all of them inside the app's folders (and the app's own web folder, for
 * reading): anything else fails with FileError.SECURITY_ERR.
 *
 * The native side answers structured results through the cast functions of window.localFileSystem
 * (_castFS, _castEntry, _castEntries, _castDate, _castError), which turn the plain JSON into the objects
 * below before the callbacks get them.
 *
 * Browser objects keep working: the FileReader defined here reads entries and the File objects this library
 * hands out, and passes real Blobs to the browser's own FileReader. The browser's File and FileSystem stay
 * as they are; this library's versions are reachable as Zarvel.files.File and Zarvel.files.FileSystem.
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('file.js needs zarvel.js to be loaded first');

    var SERVICE = 'com.zarvel.file';
    var BrowserFileReader = typeof root.FileReader === 'function' ? root.FileReader : null;

    // Called with neither callback, an operation answers a Promise instead (Zarvel.promised).
    function exec(success, fail, action, args, options) {
        return Zarvel.promised(success, fail, function (ok, ko) {
            Zarvel.exec(ok, ko, SERVICE, action, args, options);
        });
    }

    // The same for operations whose success carries no value.
    function execDone(success, fail, action, args) {
        return Zarvel.promised(success, fail, function (ok, ko) {
            Zarvel.exec(function () { call(ok, undefined, false); }, ko, SERVICE, action, args);
        });
    }

    function report(what, error) {
        if (root.console && typeof root.console.error === 'function')
            root.console.error('Zarvel files: ' + what, error);
    }

    // Calls an app callback; one that throws is reported and cannot break the caller's bookkeeping.
    function call(callback, value, hasValue) {
        if (typeof callback !== 'function')
            return;
        try {
            if (hasValue === false)
                callback();
            else
                callback(value);
        } catch (e) {
            report('a callback threw', e);
        }
    }

    // ---- Errors ----

    var ERROR_CODES = {
        NOT_FOUND_ERR: 1,
        SECURITY_ERR: 2,
        ABORT_ERR: 3,
        NOT_READABLE_ERR: 4,
        ENCODING_ERR: 5,
        NO_MODIFICATION_ALLOWED_ERR: 6,
        INVALID_STATE_ERR: 7,
        SYNTAX_ERR: 8,
        INVALID_MODIFICATION_ERR: 9,
        QUOTA_EXCEEDED_ERR: 10,
        TYPE_MISMATCH_ERR: 11,
        PATH_EXISTS_ERR: 12
    };

    function FileError(code) {
        this.code = code === undefined ? null : code;
    }
    Object.keys(ERROR_CODES).forEach(function (name) {
        FileError[name] = ERROR_CODES[name];
        FileError.prototype[name] = ERROR_CODES[name];
    });

    // ---- File systems and entries ----

    function FileSystem(name, rootEntry) {
        this.name = name;
        this.root = rootEntry;
    }

    var knownFileSystems = [];

    // The file system whose root holds the path, among those handed out so far; null when none does.
    function fileSystemOf(fullPath) {
        var found = null;
        knownFileSystems.forEach(function (fs) {
            var rootPath = fs.root.fullPath;
            if ((fullPath === rootPath || String(fullPath).indexOf(rootPath + '/') === 0) &&
                (!found || rootPath.length > found.root.fullPath.length))
                found = fs;
        });
        return found;
    }

    function Entry(isFile, isDirectory, name, fullPath, filesystem) {
        this.isFile = isFile;
        this.isDirectory = isDirectory;
        this.name = name;
        this.fullPath = fullPath;
        this.filesystem = filesystem === undefined ? fileSystemOf(fullPath) : filesystem;
    }

    Entry.prototype.getMetadata = function (success, fail) {
        return exec(success, fail, 'getMetadata', [this.fullPath]);
    };

    Entry.prototype.getParent = function (success, fail) {
        return exec(success, fail, 'getParent', [this.fullPath]);
    };

    Entry.prototype.moveTo = function (parent, newName, success, fail) {
        return exec(success, fail, 'moveTo', [this.fullPath, newName === undefined ? null : newName],
             { fullPath: parent ? parent.fullPath : undefined });
    };

    Entry.prototype.copyTo = function (parent, newName, success, fail) {
        return exec(success, fail, 'copyTo', [this.fullPath, newName === undefined ? null : newName],
             { fullPath: parent ? parent.fullPath : undefined });
    };

    Entry.prototype.remove = function (success, fail) {
        return execDone(success, fail, 'remove', [this.fullPath]);
    };

    Entry.prototype.toURI = function () {
        return 'file://' + encodeURI(this.fullPath);
    };
    Entry.prototype.toURL = Entry.prototype.toURI;

    function DirectoryEntry(name, fullPath, filesystem) {
        Entry.call(this, false, true, name, fullPath, filesystem);
    }
    DirectoryEntry.prototype = Object.create(Entry.prototype);
    DirectoryEntry.prototype.constructor = DirectoryEntry;

    DirectoryEntry.prototype.createReader = function () {
        return new DirectoryReader(this.fullPath);
    };

    // options: {create, exclusive}, booleans; the native side reads them only when they are booleans or numbers.
    DirectoryEntry.prototype.getFile = function (path, options, success, fail) {
        return exec(success, fail, 'getFile', [this.fullPath, path], options || null);
    };

    DirectoryEntry.prototype.getDirectory = function (path, options, success, fail) {
        return exec(success, fail, 'getDirectory', [this.fullPath, path], options || null);
    };

    DirectoryEntry.prototype.removeRecursively = function (success, fail) {
        return execDone(success, fail, 'removeRecursively', [this.fullPath]);
    };

    function FileEntry(name, fullPath, filesystem) {
        Entry.call(this, true, false, name, fullPath, filesystem);
    }
    FileEntry.prototype = Object.create(Entry.prototype);
    FileEntry.prototype.constructor = FileEntry;

    // The File that describes this entry's content now (name, type, size, lastModifiedDate).
    FileEntry.prototype.file = function (success, fail) {
        return exec(success, fail, 'getFileMetadata', [this.fullPath]);
    };

    FileEntry.prototype.createWriter = function (success, fail) {
        var entry = this;
        return Zarvel.promised(success, fail, function (ok, ko) {
            entry.file(function (file) { call(ok, new FileWriter(file)); }, ko);
        });
    };

    function DirectoryReader(fullPath) {
        this.path = fullPath;
    }

    DirectoryReader.prototype.readEntries = function (success, fail) {
        exec(success, fail, 'readEntries', [this.path]);
    };

    function Metadata(modificationTime) {
        this.modificationTime = modificationTime;
    }

    function File(name, fullPath, type, lastModifiedDate, size) {
        this.name = name;
        this.fullPath = fullPath;
        this.type = type;
        this.lastModifiedDate = lastModifiedDate;
        this.size = size;
    }

    function makeEntry(entry) {
        if (!entry || typeof entry !== 'object')
            return entry;
        return entry.isDirectory ? new DirectoryEntry(entry.name, entry.fullPath)
                                 : new FileEntry(entry.name, entry.fullPath);
    }

    // ---- Events of readers and writers ----

    var EventTargetMixin = {
        addEventListener: function (type, listener) {
            this._listeners = this._listeners || {};
            (this._listeners[type] = this._listeners[type] || []).push(listener);
        },
        removeEventListener: function (type, listener) {
            var list = this._listeners && this._listeners[type];
            if (list && list.indexOf(listener) >= 0)
                list.splice(list.indexOf(listener), 1);
        },
        _fire: function (type) {
            var event = { type: type, target: this, currentTarget: this };
            call(this['on' + type], event);
            var list = this._listeners && this._listeners[type];
            if (list)
                list.slice().forEach(function (listener) { call(listener, event); });
        }
    };

    function mixEvents(prototype, types) {
        Object.keys(EventTargetMixin).forEach(function (key) { prototype[key] = EventTargetMixin[key]; });
        types.forEach(function (type) { prototype['on' + type] = null; });
    }

    function invalidState() {
        return new FileError(FileError.INVALID_STATE_ERR);
    }

    // ---- FileReader ----

    var READER_EVENTS = ['loadstart', 'progress', 'load', 'abort', 'error', 'loadend'];

    function FileReader() {
        this.readyState = FileReader.EMPTY;
        this.result = null;
        this.error = null;
        this._fileName = '';
        this._request = 0;
        this._browserReader = null;
    }
    FileReader.EMPTY = FileReader.prototype.EMPTY = 0;
    FileReader.LOADING = FileReader.prototype.LOADING = 1;
    FileReader.DONE = FileReader.prototype.DONE = 2;
    mixEvents(FileReader.prototype, READER_EVENTS);

    function pathOf(file) {
        if (typeof file === 'string')
            return file;
        if (file && typeof file.fullPath === 'string')
            return file.fullPath;
        return null;
    }

    // A real Blob goes to the browser's own reader; its events come back as this reader's.
    FileReader.prototype._readInBrowser = function (method, args) {
        if (!BrowserFileReader)
            throw new TypeError('FileReader.' + method + ': expects a File or FileEntry from the file system');
        var self = this;
        var reader = new BrowserFileReader();
        this._browserReader = reader;
        READER_EVENTS.forEach(function (type) {
            reader['on' + type] = function () {
                self.readyState = reader.readyState;
                self.result = reader.result;
                self.error = reader.error;
                self._fire(type);
            };
        });
        this.readyState = FileReader.LOADING;
        reader[method].apply(reader, args);
    };

    // Large contents come as bytes from the web process when the shell offers it: the plugin judges and checks
    // the file as for a read and answers where it is, and the bytes never travel as script text.
    function fileBytesReader() {
        return typeof root.zarvelFileBytes === 'function' ? root.zarvelFileBytes : null;
    }

    var BYTES_FAILURES = { outside: 'SECURITY_ERR', missing: 'NOT_FOUND_ERR', 'too-large': 'NOT_READABLE_ERR' };

    // The bytes at the place the plugin answered, or the FileError a read there gets.
    function bytesAt(place) {
        var bytes = place && typeof place.path === 'string' ? fileBytesReader()(place.path) : 'missing';
        if (typeof bytes === 'string')
            return new FileError(FileError[BYTES_FAILURES[bytes] || 'NOT_READABLE_ERR']);
        return bytes;
    }

    function base64Of(bytes) {
        if (typeof bytes.toBase64 === 'function')
            return bytes.toBase64();
        var CHUNK = 0x8000;
        var parts = [];
        for (var i = 0; i < bytes.length; i += CHUNK)
            parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK)));
        return root.btoa(parts.join(''));
    }

    // Bytes that are not UTF-8 text have no text, as the plugin's own reading says.
    function utf8Of(bytes) {
        try {
            return new root.TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
        } catch (e) {
            return null;
        }
    }

    FileReader.prototype._read = function (action, args, toResult, options) {
        if (this.readyState === FileReader.LOADING)
            throw invalidState();
        var self = this;
        var request = ++this._request;
        this._fileName = args[0];
        this.readyState = FileReader.LOADING;
        this.result = null;
        this.error = null;
        this._fire('loadstart');
        var finish = function (error, result) {
            // An answer to a read that was aborted or replaced is dropped.
            if (request !== self._request)
                return;
            self.readyState = FileReader.DONE;
            self.result = error ? null : result;
            self.error = error;
            self._fire(error ? 'error' : 'load');
            self._fire('loadend');
        };
        exec(function (message) {
            var result = toResult(message);
            if (result instanceof FileError)
                finish(result);
            else if (result === null)
                finish(new FileError(FileError.ENCODING_ERR));
            else
                finish(null, result);
        }, function (error) {
            finish(error instanceof FileError ? error : new FileError(error));
        }, action, args, options);
    };

    // Reads the file as text. The native side sends it URL percent-escaped; a file that is not UTF-8 text
    // fails with FileError.ENCODING_ERR.
    FileReader.prototype.readAsText = function (file, encoding) {
        var path = pathOf(file);
        if (path === null)
            return this._readInBrowser('readAsText', arguments);
        if (fileBytesReader()) {
            this._read('readFile', [path, encoding || 'UTF-8'], function (place) {
                var bytes = bytesAt(place);
                return bytes instanceof FileError ? bytes : utf8Of(bytes);
            }, { bytes: true });
            return;
        }
        this._read('readFile', [path, encoding || 'UTF-8'], function (message) {
            if (typeof message !== 'string')
                return null;
            try {
                return decodeURIComponent(message);
            } catch (e) {
                return null;
            }
        });
    };

    FileReader.prototype.readAsDataURL = function (file) {
        var path = pathOf(file);
        if (path === null)
            return this._readInBrowser('readAsDataURL', arguments);
        if (fileBytesReader()) {
            this._read('readAsDataURL', [path], function (place) {
                var bytes = bytesAt(place);
                return bytes instanceof FileError ? bytes : 'data:' + place.type + ';base64,' + base64Of(bytes);
            }, { bytes: true });
            return;
        }
        this._read('readAsDataURL', [path], function (message) {
            return typeof message === 'string' ? message : null;
        });
    };

    FileReader.prototype.abort = function () {
        if (this._browserReader && this.readyState === FileReader.LOADING) {
            this._browserReader.abort();
            return;
        }
        if (this.readyState !== FileReader.LOADING)
            return;
        this._request += 1;
        this.readyState = FileReader.DONE;
        this.result = null;
        this.error = new FileError(FileError.ABORT_ERR);
        this._fire('abort');
        this._fire('loadend');
    };

    // ---- FileWriter ----

    var WRITER_EVENTS = ['writestart', 'progress', 'write', 'abort', 'error', 'writeend'];

    // Writes into one file: `position` is where the next write goes, `length` the file's length as far as
    // this writer knows. A write keeps the bytes before the position and replaces everything after it.
    function FileWriter(file) {
        this.fileName = pathOf(file) || '';
        this.length = file && typeof file.size === 'number' ? file.size : 0;
        this.position = 0;
        this.readyState = FileWriter.INIT;
        this.error = null;
        this._request = 0;
    }
    FileWriter.INIT = FileWriter.prototype.INIT = 0;
    FileWriter.WRITING = FileWriter.prototype.WRITING = 1;
    FileWriter.DONE = FileWriter.prototype.DONE = 2;
    mixEvents(FileWriter.prototype, WRITER_EVENTS);

    FileWriter.prototype._start = function (action, args, onDone) {
        if (this.readyState === FileWriter.WRITING)
            throw invalidState();
        var self = this;
        var request = ++this._request;
        this.readyState = FileWriter.WRITING;
        this.error = null;
        this._fire('writestart');
        exec(function (count) {
            if (request !== self._request)
                return;
            onDone(count);
            self.readyState = FileWriter.DONE;
            self._fire('write');
            self._fire('writeend');
        }, function (error) {
            if (request !== self._request)
                return;
            self.readyState = FileWriter.DONE;
            self.error = error instanceof FileError ? error : new FileError(error);
            self._fire('error');
            self._fire('writeend');
        }, action, args);
    };

    FileWriter.prototype.write = function (text) {
        var self = this;
        var data = typeof text === 'string' ? text : (text === undefined || text === null ? '' : String(text));
        this._start('write', [this.fileName, data, this.position], function (written) {
            self.position += written;
            self.length = self.position;
        });
    };

    // Moves the position; a negative offset counts back from the end. It stays within the file.
    FileWriter.prototype.seek = function (offset) {
        if (this.readyState === FileWriter.WRITING)
            throw invalidState();
        offset = Math.trunc(Number(offset)) || 0;
        if (offset < 0)
            offset = Math.max(this.length + offset, 0);
        this.position = Math.min(offset, this.length);
    };

    FileWriter.prototype.truncate = function (size) {
        var self = this;
        this._start('truncateFile', [this.fileName, size], function (length) {
            self.length = length;
            self.position = Math.min(self.position, length);
        });
    };

    FileWriter.prototype.abort = function () {
        if (this.readyState !== FileWriter.WRITING)
            return;
        this._request += 1;
        this.readyState = FileWriter.DONE;
        this.error = new FileError(FileError.ABORT_ERR);
        this._fire('abort');
        this._fire('writeend');
    };

    // ---- Requesting file systems, and the casts the native side calls ----

    function LocalFileSystem() {}
    LocalFileSystem.TEMPORARY = LocalFileSystem.prototype.TEMPORARY = 0;
    LocalFileSystem.PERSISTENT = LocalFileSystem.prototype.PERSISTENT = 1;

    LocalFileSystem.prototype.requestFileSystem = function (type, size, success, fail) {
        return exec(success, fail, 'requestFileSystem', [type, size]);
    };

    LocalFileSystem.prototype.resolveLocalFileSystemURI = function (uri, success, fail) {
        return exec(success, fail, 'resolveLocalFileSystemURI', [uri]);
    };

    // Each cast gets the native side's result object, converts its message and returns the object.
    function cast(convert) {
        return function (result) {
            if (result && typeof result === 'object')
                result.message = convert(result.message);
            return result;
        };
    }

    LocalFileSystem.prototype._castFS = cast(function (message) {
        if (!message || typeof message !== 'object' || !message.root)
            return message;
        var fs = new FileSystem(message.name, null);
        fs.root = new DirectoryEntry(message.root.name, message.root.fullPath, fs);
        var known = fileSystemOf(fs.root.fullPath);
        if (known && known.root.fullPath === fs.root.fullPath)
            knownFileSystems.splice(knownFileSystems.indexOf(known), 1);
        knownFileSystems.push(fs);
        return fs;
    });

    LocalFileSystem.prototype._castEntry = cast(makeEntry);

    LocalFileSystem.prototype._castEntries = cast(function (message) {
        return Array.isArray(message) ? message.map(makeEntry) : message;
    });

    // Metadata ({modificationTime}) and file metadata ({name, fullPath, type, size, lastModifiedDate}) carry
    // times in milliseconds since 1970; they become a Metadata and a File with Date members.
    LocalFileSystem.prototype._castDate = cast(function (message) {
        if (!message || typeof message !== 'object')
            return message;
        if ('lastModifiedDate' in message) {
            return new File(message.name, message.fullPath, message.type, new Date(message.lastModifiedDate),
                            message.size);
        }
        if ('modificationTime' in message)
            return new Metadata(new Date(message.modificationTime));
        return message;
    });

    LocalFileSystem.prototype._castError = cast(function (message) {
        return new FileError(message);
    });

    var localFileSystem = new LocalFileSystem();

    Zarvel.define('LocalFileSystem', function () { return LocalFileSystem; });
    Zarvel.define('localFileSystem', function () { return localFileSystem; });
    Zarvel.define('requestFileSystem', function () {
        return function requestFileSystem(type, size, success, fail) {
            return localFileSystem.requestFileSystem(type, size, success, fail);
        };
    });
    Zarvel.define('resolveLocalFileSystemURI', function () {
        return function resolveLocalFileSystemURI(uri, success, fail) {
            return localFileSystem.resolveLocalFileSystemURI(uri, success, fail);
        };
    });
    Zarvel.define('FileError', function () { return FileError; });
    Zarvel.define('DirectoryEntry', function () { return DirectoryEntry; });
    Zarvel.define('FileEntry', function () { return FileEntry; });
    Zarvel.define('DirectoryReader', function () { return DirectoryReader; });
    Zarvel.define('Metadata', function () { return Metadata; });
    Zarvel.define('FileReader', function () { return FileReader; });
    Zarvel.define('FileWriter', function () { return FileWriter; });
    Zarvel.define('Zarvel.files', function () {
        return {
            Entry: Entry,
            DirectoryEntry: DirectoryEntry,
            FileEntry: FileEntry,
            DirectoryReader: DirectoryReader,
            FileSystem: FileSystem,
            File: File,
            Metadata: Metadata,
            FileError: FileError,
            FileReader: FileReader,
            FileWriter: FileWriter,
            LocalFileSystem: LocalFileSystem
        };
    });
})(typeof window !== 'undefined' ? window : globalThis);
