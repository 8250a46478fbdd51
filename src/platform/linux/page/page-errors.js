/*
 * Reports the page's uncaught errors and unhandled promise rejections to the shell, which writes them to the
 * app's log. The shell injects this script at the start of every document of the app's window, before any
 * script of the page, so errors of scripts that load before the page library (or without it) are seen too.
 * An error the page handles itself (preventDefault() in its own "error" or "unhandledrejection" listener)
 * is not reported, as a browser's console would not report it either.
 */
(function () {
    'use strict';

    var handlers = window.webkit && window.webkit.messageHandlers;
    var channel = handlers && handlers.zarvelPageError;
    if (!channel)
        return;
    var post = channel.postMessage.bind(channel);

    function stackOf(value) {
        return value && typeof value.stack === 'string' ? value.stack.trim() : '';
    }

    function describe(value) {
        if (value instanceof Error || Object.prototype.toString.call(value) === '[object Error]')
            return String(value);
        if (typeof value === 'string')
            return value;
        try {
            var json = JSON.stringify(value);
            return json === undefined ? String(value) : json;
        } catch (e) {
            return String(value);
        }
    }

    // "name@file:line:column" or "file:line:column": where the first frame of a stack points.
    function firstFrame(stack) {
        var match = /(?:^|@)([^@\n]*):(\d+):(\d+)$/m.exec(stack);
        return match ? { file: match[1], line: Number(match[2]), column: Number(match[3]) } : null;
    }

    // Looked at once the event has been through all of the page's listeners.
    function unlessHandled(event, report) {
        setTimeout(function () {
            if (!event.defaultPrevented)
                post(report);
        }, 0);
    }

    window.addEventListener('error', function (event) {
        var target = event.target;
        if (target && target !== window) {
            // A script that did not load (a missing module, say) leaves the page half started: say so.
            if (target.tagName === 'SCRIPT')
                post({ message: 'Cannot load the script ' + (target.src || '(inline)'), file: document.URL,
                       line: 0, column: 0, stack: '' });
            return;
        }
        if (typeof ErrorEvent === 'function' && !(event instanceof ErrorEvent))
            return;
        // Scripts the shell evaluates have no file; a hook the page left out (handleOpenURL) is no error of it.
        if (!event.filename)
            return;
        var stack = stackOf(event.error);
        unlessHandled(event, {
            message: String(event.message || describe(event.error)),
            file: String(event.filename || ''),
            line: Number(event.lineno) || 0,
            column: Number(event.colno) || 0,
            stack: stack
        });
    }, true);

    window.addEventListener('unhandledrejection', function (event) {
        var stack = stackOf(event.reason);
        var where = firstFrame(stack) || { file: '', line: 0, column: 0 };
        unlessHandled(event, {
            message: 'Unhandled promise rejection: ' + describe(event.reason),
            file: where.file,
            line: where.line,
            column: where.column,
            stack: stack
        });
    });
})();
