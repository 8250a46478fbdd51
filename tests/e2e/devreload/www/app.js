// Says which colour the page shows; dev-reload.sh changes style.css while the app runs.
document.addEventListener('deviceready', function () {
    console.log('E2E COLOR ' + getComputedStyle(document.body).backgroundColor);
});
