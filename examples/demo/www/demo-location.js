// The demo's Location page: position and compass (service com.zarvel.geolocation).
(function () {
    'use strict';

    function $(id) { return document.getElementById(id); }

    function show(id, text) { $(id).textContent = text; }

    function number(value, digits, unit) {
        return value === null ? 'unknown' : value.toFixed(digits) + (unit ? ' ' + unit : '');
    }

    function showPosition(position) {
        var c = position.coords;
        show('position', number(c.latitude, 6) + ', ' + number(c.longitude, 6) + ' (± ' + number(c.accuracy, 0, 'm') + ')');
        show('altitude', number(c.altitude, 1, 'm'));
        show('speed', number(c.speed, 1, 'm/s') + ', course ' + number(c.heading, 0, '°'));
        show('fix-time', new Date(position.timestamp).toLocaleTimeString());
        console.log('location: ' + c.latitude.toFixed(6) + ',' + c.longitude.toFixed(6));
    }

    function showError(error) {
        show('location-status', 'PositionError ' + error.code + ': ' + error.message);
        console.log('location error: ' + error.code);
    }

    var positionWatch = null;
    var headingWatch = null;

    function togglePosition() {
        if (positionWatch === null) {
            positionWatch = navigator.geolocation.watchPosition(showPosition, showError,
                                                                { enableHighAccuracy: $('high').checked });
            show('location-status', 'Watching the position.');
        } else {
            navigator.geolocation.clearWatch(positionWatch);
            positionWatch = null;
            show('location-status', 'Not watching.');
        }
        show('watch-position', (positionWatch === null ? 'Watch' : 'Stop watching') + ' position');
    }

    function once() {
        show('location-status', 'Asking once…');
        navigator.geolocation.getCurrentPosition({ maximumAge: 10000, timeout: 30000,
                                                   enableHighAccuracy: $('high').checked })
            .then(function (position) {
                showPosition(position);
                show('location-status', 'Got a position.');
            }, showError);
    }

    function showHeading(heading) {
        show('heading', number(heading.magneticHeading, 0, '°') + ' magnetic, ' +
                        number(heading.trueHeading, 0, '°') + ' true');
        console.log('heading: ' + heading.magneticHeading.toFixed(1));
    }

    function showCompassError(error) {
        show('heading', error.code === CompassError.COMPASS_NOT_SUPPORTED ? 'no compass' : 'the compass failed');
        console.log('compass error: ' + error.code);
    }

    function toggleHeading() {
        if (headingWatch === null) {
            headingWatch = navigator.compass.watchHeading(showHeading, showCompassError, { filter: 1 });
            show('heading', 'waiting for a reading');
        } else {
            navigator.compass.clearWatch(headingWatch);
            headingWatch = null;
        }
        show('watch-heading', (headingWatch === null ? 'Watch' : 'Stop watching') + ' heading');
    }

    document.addEventListener('DOMContentLoaded', function () {
        $('watch-position').addEventListener('click', togglePosition);
        $('position-once').addEventListener('click', once);
        $('watch-heading').addEventListener('click', toggleHeading);
    });
})();
