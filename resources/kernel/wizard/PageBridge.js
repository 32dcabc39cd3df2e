// window.external of a wizard page. Added to the top frame at document
// start; the program appends the call with this page load's token and the
// prompt prefix. Kept to the language of older engines (no arrow functions,
// let, classes or Map) so that the kernel's tests run it as it stands.
//
// Every read, write and call on window.external and the objects it hands
// out goes to the program as a prompt whose text is the prefix and a JSON
// message; the prompt's answer is the reply. See Wizard/PageWriters.md.
(function (token, prefix) {
    "use strict";
    // Taken now, before any page script can replace them: the token must
    // never pass through a function of the page.
    var global = window;
    var prompt = Function.prototype.call.bind(window.prompt);
    var stringify = JSON.stringify;
    var parse = JSON.parse;
    var ProxyOf = Proxy;
    var defineProperty = Object.defineProperty;
    var create = Object.create;
    var isFinite = global.isFinite;
    var ErrorOf = Error;
    var idKey = Symbol("handle");
    var Registry = typeof FinalizationRegistry === "function" ? FinalizationRegistry : null;

    var TYPE_MISMATCH = -2147352571; // DISP_E_TYPEMISMATCH
    var MEMBER_NOT_FOUND = -2147352573; // DISP_E_MEMBERNOTFOUND

    function fail(number, description) {
        var error = new ErrorOf(description);
        error.number = number;
        error.description = description;
        throw error;
    }

    // The message is an object without a prototype, so that no setter or
    // toJSON a page script put on Object.prototype ever sees it.
    function send(op, id, name, key, value) {
        var message = create(null);
        message.token = token;
        message.op = op;
        message.handle = id;
        if (name !== undefined)
            message.name = name;
        if (key !== undefined)
            message[key] = value;
        var text = prompt(global, prefix + stringify(message), "");
        var reply = null;
        try {
            reply = parse(text);
        } catch (e) {
            reply = null;
        }
        if (!reply || typeof reply !== "object")
            fail(-2147418113, "The program gave no answer"); // E_UNEXPECTED
        if (reply.ok !== true)
            fail(typeof reply.number === "number" ? reply.number : -2147467259, String(reply.description));
        return reply;
    }

    // The page's functions handed to the program, by number (from 1).
    var functions = [];

    // Objects of the program die with their last proxy.
    var releases = Registry ? new Registry(function (id) {
        try {
            send("release", id);
        } catch (e) {
            // The page may have gone: its handles went with it.
        }
    }) : null;

    function encode(value) {
        switch (typeof value) {
        case "undefined":
            return {undefined: true};
        case "boolean":
        case "string":
            return value;
        case "number":
            if (value !== value)
                return {number: "NaN"};
            if (!isFinite(value))
                return {number: value > 0 ? "Infinity" : "-Infinity"};
            if (value === 0 && 1 / value < 0)
                return {number: "-0"};
            return value;
        case "object":
        case "function":
            if (value === null)
                return null;
            var id = value[idKey];
            if (typeof id === "number")
                return {object: id};
            if (typeof value === "function") {
                var n = functions.indexOf(value);
                if (n < 0) {
                    functions.push(value);
                    n = functions.length - 1;
                }
                return {"function": n + 1};
            }
        }
        fail(TYPE_MISMATCH, "Type mismatch");
    }

    function encodeAll(values) {
        var all = [];
        for (var i = 0; i < values.length; ++i)
            all.push(encode(values[i]));
        return all;
    }

    var numbers = {"NaN": NaN, "Infinity": Infinity, "-Infinity": -Infinity, "-0": -0};

    // call: the member whose read gave the object, when calling the object
    // calls that member (parts(0)).
    function decode(value, call) {
        if (value === null || typeof value !== "object")
            return value;
        if (typeof value.object === "number")
            return handle(value.object, call);
        if (typeof value["function"] === "number")
            return functions[value["function"] - 1];
        if (typeof value.number === "string")
            return numbers[value.number];
        return undefined;
    }

    function invoke(id, name, args) {
        return decode(send("call", id, name, "args", encodeAll(args)).value);
    }

    function method(id, name) {
        return function () {
            return invoke(id, name, Array.prototype.slice.call(arguments));
        };
    }

    function handle(id, call) {
        var proxy = new ProxyOf(call ? function () {} : {}, {
            get: function (target, name) {
                if (name === idKey)
                    return id;
                if (typeof name !== "string")
                    return undefined;
                var reply = send("get", id, name);
                if (reply.kind === "method")
                    return method(id, name);
                return decode(reply.value, reply.kind === "object" ? {handle: id, name: name} : null);
            },
            set: function (target, name, value) {
                if (typeof name !== "string")
                    return false;
                send("set", id, name, "value", encode(value));
                return true;
            },
            has: function (target, name) {
                return typeof name === "string" && send("has", id, name).value === true;
            },
            apply: function (target, self, args) {
                if (!call)
                    fail(MEMBER_NOT_FOUND, "Member not found");
                return invoke(call.handle, call.name, args);
            }
        });
        if (releases && id !== 0)
            releases.register(proxy, id);
        return proxy;
    }

    function decodeAll(values) {
        var all = [];
        for (var i = 0; values && i < values.length; ++i)
            all.push(decode(values[i], null));
        return all;
    }

    // Fixed for the page's life where the browser lets it be.
    function define(name, value) {
        try {
            defineProperty(global, name, {value: value, writable: false, enumerable: false, configurable: false});
        } catch (e) {
            global[name] = value;
        }
    }

    define("external", handle(0, null));
    // The program fires the page's handlers (wizard.onnext = f) through
    // this: the function's number and its arguments.
    define("kxPageBridgeFire", function (n, args) {
        var f = functions[n - 1];
        if (typeof f === "function")
            return f.apply(global, decodeAll(args));
    });
})
