// The signed-in user and the server token: held in memory, kept in the
// desktop credential vault (never in web storage while the vault works), and
// the sign-in flows around them: online and offline sign-in, registration,
// sign-out, profile refresh and the remembered login.
//
// Passwords never go to web storage. Offline sign-in is checked against a
// salted PBKDF2 hash of the last password that the server accepted; the
// remembered login (to pre-fill the form) lives in the vault only. One
// module per part under session/; this file gathers them.
export * from './session/store';
export * from './session/verifier';
export * from './session/vault';
export * from './session/flows';
