/*
 * contacts.js: the user's address book for the page. Load it after zarvel.js:
 *
 *     <script src="zarvel.js"></script>
 *     <script src="contacts.js"></script>
 *
 * navigator.contacts.find(fields, success, error, options) finds contacts: `fields` names what to return and
 * where to look (["displayName", "name.givenName", "phoneNumbers"], or ["*"] for the default fields), options
 * is a ContactFindOptions ({filter, multiple}). Without a filter it gives the first contact (all of them with
 * multiple: true). success gets an array of Contact objects.
 *
 * navigator.contacts.create(properties) makes a Contact that is not stored yet; contact.save(success, error)
 * stores it (creating it, or updating the stored contact of the same id) and answers the stored contact;
 * contact.remove(success, error) deletes it; contact.clone() copies it without ids.
 *
 * The address book's own screens: navigator.contacts.newContactUI(success) opens the new-contact form and
 * answers the new contact's id (-1 when the user cancelled); chooseContact(success, options) opens the people
 * picker and answers the picked id (-1 for none); with options.allowsEditing the picked person's card opens
 * for editing and the answer comes when the user leaves the picker. displayContact(id, error, options) shows a
 * person's card; only an unknown id answers (error with ContactError.UNKNOWN_ERROR).
 *
 * Every call that takes callbacks returns a Promise instead when it is given none.
 * Errors reach the error callback as ContactError objects ({code}).
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('contacts.js needs zarvel.js, loaded before it');

    var SERVICE = 'com.zarvel.contacts';

    function ContactError(code) {
        this.code = code === undefined ? null : code;
    }
    ContactError.UNKNOWN_ERROR = 0;
    ContactError.INVALID_ARGUMENT_ERROR = 1;
    ContactError.TIMEOUT_ERROR = 2;
    ContactError.PENDING_OPERATION_ERROR = 3;
    ContactError.IO_ERROR = 4;
    ContactError.NOT_SUPPORTED_ERROR = 5;
    ContactError.PERMISSION_DENIED_ERROR = 20;

    function orNull(value) {
        return value === undefined ? null : value;
    }

    function ContactName(formatted, familyName, givenName, middle, prefix, suffix) {
        this.formatted = orNull(formatted);
        this.familyName = orNull(familyName);
        this.givenName = orNull(givenName);
        this.middleName = orNull(middle);
        this.honorificPrefix = orNull(prefix);
        this.honorificSuffix = orNull(suffix);
    }

    function ContactField(type, value, pref) {
        this.id = null;
        this.type = orNull(type);
        this.value = orNull(value);
        this.pref = pref === undefined ? false : pref;
    }

    function ContactAddress(pref, type, formatted, streetAddress, locality, region, postalCode, country) {
        this.id = null;
        this.pref = pref === undefined ? false : pref;
        this.type = orNull(type);
        this.formatted = orNull(formatted);
        this.streetAddress = orNull(streetAddress);
        this.locality = orNull(locality);
        this.region = orNull(region);
        this.postalCode = orNull(postalCode);
        this.country = orNull(country);
    }

    function ContactOrganization(pref, type, name, department, title) {
        this.id = null;
        this.pref = pref === undefined ? false : pref;
        this.type = orNull(type);
        this.name = orNull(name);
        this.department = orNull(department);
        this.title = orNull(title);
    }

    function ContactFindOptions(filter, multiple) {
        this.filter = filter === undefined ? '' : filter;
        this.multiple = multiple === undefined ? false : multiple;
    }

    var MEMBERS = ['id', 'displayName', 'name', 'nickname', 'phoneNumbers', 'emails', 'addresses', 'ims',
        'organizations', 'birthday', 'note', 'photos', 'categories', 'urls'];

    function Contact(id, displayName, name, nickname, phoneNumbers, emails, addresses, ims, organizations,
        birthday, note, photos, categories, urls) {
        var values = arguments;
        var self = this;
        MEMBERS.forEach(function (member, index) { self[member] = orNull(values[index]); });
    }

    // The contact as the native side reads it: plain JSON, the birthday in milliseconds since 1970.
    function plain(contact) {
        var copy = {};
        MEMBERS.forEach(function (member) {
            if (contact[member] !== undefined)
                copy[member] = contact[member];
        });
        if (copy.birthday instanceof Date)
            copy.birthday = copy.birthday.valueOf();
        return JSON.parse(JSON.stringify(copy));
    }

    // A Contact from the native side's object: members as sent, the birthday as a Date.
    function contactOf(object) {
        var contact = new Contact();
        if (!object || typeof object !== 'object')
            return contact;
        Object.keys(object).forEach(function (member) { contact[member] = object[member]; });
        if (typeof object.birthday === 'number')
            contact.birthday = new Date(object.birthday);
        return contact;
    }

    function requireFunction(fn, what) {
        if (fn !== undefined && fn !== null && typeof fn !== 'function')
            throw new TypeError('navigator.contacts.' + what + ' must be a function');
    }

    // Runs the call with the page's callbacks, or, when it gives none, with those of a new Promise.
    function withCallbacks(success, error, what, call) {
        requireFunction(success, what + ': the success callback');
        requireFunction(error, what + ': the error callback');
        return Zarvel.promised(success, error, call);
    }

    function exec(success, error, action, args, options) {
        Zarvel.exec(success, error, SERVICE, action, args, options);
    }

    Contact.prototype.save = function (success, error) {
        var contact = this;
        return withCallbacks(success, error, 'Contact.save', function (ok, fail) {
            exec(function (saved) {
                contact.id = saved && saved.id !== undefined ? saved.id : contact.id;
                if (ok)
                    ok(saved);
            }, fail, 'save', [], { contact: plain(contact) });
        });
    };

    Contact.prototype.remove = function (success, error) {
        var contact = this;
        return withCallbacks(success, error, 'Contact.remove', function (ok, fail) {
            exec(function (removed) {
                contact.id = null;
                if (ok)
                    ok(removed);
            }, fail, 'remove', [], { contact: plain(contact) });
        });
    };

    // A copy for saving as a new contact: no contact id, no entry ids.
    Contact.prototype.clone = function () {
        var copy = contactOf(plain(this));
        if (this.birthday instanceof Date)
            copy.birthday = new Date(this.birthday.valueOf());
        copy.id = null;
        ['phoneNumbers', 'emails', 'addresses', 'ims', 'organizations', 'photos', 'urls'].forEach(function (list) {
            if (Array.isArray(copy[list]))
                copy[list].forEach(function (entry) { if (entry && typeof entry === 'object') entry.id = null; });
        });
        return copy;
    };

    function cast(convert) {
        return function (result) {
            if (result && typeof result === 'object')
                result.message = convert(result.message);
            return result;
        };
    }

    Zarvel.define('navigator.contacts', function () {
        return {
            create: function (properties) {
                var contact = new Contact();
                if (properties && typeof properties === 'object') {
                    MEMBERS.forEach(function (member) {
                        if (properties[member] !== undefined)
                            contact[member] = properties[member];
                    });
                }
                return contact;
            },

            find: function (fields, success, error, options) {
                if (!Array.isArray(fields))
                    throw new TypeError('navigator.contacts.find: fields must be an array of field names');
                var findOptions = options === undefined || options === null ? null
                    : { filter: options.filter === undefined ? '' : options.filter, multiple: !!options.multiple };
                return withCallbacks(success, error, 'find', function (ok, fail) {
                    exec(ok, fail, 'search', [], { fields: fields, findOptions: findOptions });
                });
            },

            newContactUI: function (success) {
                return withCallbacks(success, undefined, 'newContactUI', function (ok) {
                    exec(ok, null, 'newContact', []);
                });
            },

            chooseContact: function (success, options) {
                var allowsEditing = options && options.allowsEditing ? 'true' : 'false';
                return withCallbacks(success, undefined, 'chooseContact', function (ok) {
                    exec(ok, null, 'chooseContact', [], { allowsEditing: allowsEditing });
                });
            },

            // Answers only when the id names nobody.
            displayContact: function (id, error, options) {
                requireFunction(error, 'displayContact: the error callback');
                var allowsEditing = options && options.allowsEditing ? 'true' : 'false';
                exec(null, error ? function (code) { error(new ContactError(code)); } : null, 'displayContact',
                    [id], { allowsEditing: allowsEditing });
            },

            // The casts the native side calls before the callbacks.
            _findCallback: cast(function (message) {
                return Array.isArray(message) ? message.map(contactOf) : message;
            }),
            _contactCallback: cast(contactOf),
            _errCallback: cast(function (message) { return new ContactError(message); })
        };
    });

    Zarvel.define('Contact', function () { return Contact; });
    Zarvel.define('ContactName', function () { return ContactName; });
    Zarvel.define('ContactField', function () { return ContactField; });
    Zarvel.define('ContactAddress', function () { return ContactAddress; });
    Zarvel.define('ContactOrganization', function () { return ContactOrganization; });
    Zarvel.define('ContactFindOptions', function () { return ContactFindOptions; });
    Zarvel.define('ContactError', function () { return ContactError; });

})(typeof window !== 'undefined' ? window : globalThis);
