// The demo's Contacts page: the user's own address book (GNOME Contacts shows the same people).
(function () {
    'use strict';

    function $(id) { return document.getElementById(id); }

    function status(text) { $('contacts-status').textContent = text; }

    function failed(error) {
        status('The address book answered error ' + (error && error.code !== undefined ? error.code : error) + '.');
    }

    function describe(contact) {
        var name = contact.name && contact.name.formatted || contact.displayName || '(no name)';
        var phones = (contact.phoneNumbers || []).map(function (p) { return p.value; }).join(', ');
        return name + (phones ? ' — ' + phones : '') + ' (id ' + contact.id + ')';
    }

    function show(found) {
        var list = $('contacts-list');
        list.textContent = '';
        found.forEach(function (contact) {
            var item = document.createElement('li');
            item.textContent = describe(contact);
            list.appendChild(item);
        });
        status(found.length + (found.length === 1 ? ' contact' : ' contacts') + ' found.');
    }

    function find() {
        navigator.contacts.find(['name', 'phoneNumbers', 'emails'], show, failed,
            new ContactFindOptions($('contacts-filter').value, true));
    }

    function add() {
        var given = $('contacts-given').value.trim();
        var family = $('contacts-family').value.trim();
        if (!given && !family)
            return status('Type a name first.');
        var contact = navigator.contacts.create({ name: new ContactName(null, family, given),
            phoneNumbers: $('contacts-phone').value ? [new ContactField('mobile', $('contacts-phone').value)] : [] });
        contact.save(function (saved) {
            status('Saved ' + describe(saved) + '.');
            find();
        }, failed);
    }

    $('contacts-find').addEventListener('click', find);
    $('contacts-add').addEventListener('click', add);
    $('contacts-choose').addEventListener('click', function () {
        navigator.contacts.chooseContact(function (id) {
            status(id < 0 ? 'Nobody chosen.' : 'You chose contact ' + id + '.');
        }, { allowsEditing: $('contacts-editing').checked });
    });
    $('contacts-new').addEventListener('click', function () {
        navigator.contacts.newContactUI(function (id) {
            status(id < 0 ? 'No contact made.' : 'New contact ' + id + '.');
            if (id >= 0)
                find();
        });
    });
})();
