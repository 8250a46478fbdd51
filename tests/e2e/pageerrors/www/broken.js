// A syntax error: the page must hear of it in the app's log.
var notes = [1, 2;
