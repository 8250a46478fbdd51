// The demo's Camera page: a picture from the camera or the library, shown as it comes back.
(function () {
    'use strict';

    function $(id) { return document.getElementById(id); }

    function options(extra) {
        var chosen = {
            allowEdit: $('camera-edit').checked,
            saveToPhotoAlbum: $('camera-album').checked,
            correctOrientation: true,
            targetWidth: 640,
            targetHeight: 480
        };
        Object.keys(extra).forEach(function (key) { chosen[key] = extra[key]; });
        return chosen;
    }

    function show(source, what) {
        $('camera-picture').src = source;
        $('camera-picture').style.display = 'block';
        $('camera-status').textContent = what;
    }

    function failed(message) {
        $('camera-status').textContent = 'No picture: ' + message;
    }

    function take(sourceType) {
        navigator.camera.getPicture(options({ sourceType: sourceType, destinationType: Camera.DestinationType.DATA_URL }))
            .then(function (data) { show('data:image/jpeg;base64,' + data, 'A picture of ' + data.length + ' Base64 characters.'); })
            .catch(failed);
    }

    $('camera-take').addEventListener('click', function () { take(Camera.PictureSourceType.CAMERA); });
    $('camera-library').addEventListener('click', function () { take(Camera.PictureSourceType.PHOTOLIBRARY); });
    $('camera-file').addEventListener('click', function () {
        navigator.camera.getPicture(function (url) { show(url, 'Written to ' + url); }, failed,
            options({ destinationType: Camera.DestinationType.FILE_URI }));
    });
})();
