// The demo's Capture page: a sound, a picture or a movie, listed with its format data.
(function () {
    'use strict';

    function $(id) { return document.getElementById(id); }

    var NAMES = { 0: 'internal error', 1: 'the recorder is busy', 2: 'invalid argument', 3: 'nothing captured',
        20: 'not supported here' };

    function failed(error) {
        var item = document.createElement('li');
        item.textContent = 'No capture: ' + (NAMES[error.code] || 'error ' + error.code);
        $('capture-files').appendChild(item);
    }

    function describe(data) {
        var parts = [];
        if (data.width || data.height)
            parts.push(data.width + '×' + data.height);
        if (data.duration)
            parts.push(data.duration.toFixed(1) + ' s');
        if (data.bitrate)
            parts.push(Math.round(data.bitrate / 1000) + ' kbit/s');
        return parts.join(', ') || 'no format data';
    }

    function list(files) {
        files.forEach(function (file) {
            var item = document.createElement('li');
            item.textContent = file.name + ' (' + (file.type || 'unknown type') + ', ' + file.size + ' bytes)';
            $('capture-files').appendChild(item);
            file.getFormatData().then(function (data) { item.textContent += ': ' + describe(data); },
                function (error) { item.textContent += ': format data error ' + error.code; });
        });
    }

    function showModes() {
        var capture = navigator.device.capture;
        $('capture-modes').textContent = 'Picture modes: ' +
            (capture.supportedImageModes.map(function (m) { return m.type; }).join(', ') || 'none') +
            '; movie modes: ' + (capture.supportedVideoModes.map(function (m) { return m.type; }).join(', ') || 'none');
    }

    // The native side answers the modes shortly after it is ready.
    document.addEventListener('deviceready', function () { setTimeout(showModes, 300); });

    $('capture-audio').addEventListener('click', function () {
        navigator.device.capture.captureAudio({ duration: Number($('capture-duration').value) || 0 })
            .then(list, failed);
    });
    $('capture-image').addEventListener('click', function () {
        navigator.device.capture.captureImage().then(list, failed);
    });
    $('capture-video').addEventListener('click', function () {
        navigator.device.capture.captureVideo().then(list, failed);
    });
})();
