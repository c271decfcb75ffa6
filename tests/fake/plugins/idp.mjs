// A fake OpenID Connect provider under /idp: discovery document, an
// authorization endpoint that answers like a user who signs in at once (a
// redirect back with a code), and a token endpoint for the code exchange and
// the refresh-token grant, checking PKCE as a real provider would.
import crypto from 'node:crypto';

const b64url = (buf) => Buffer.from(buf).toString('base64url');

export function setup(server, app) {
  const defaults = () => ({
    clientId: 'qv-cli',
    // Provider behaviour a test can change with idp.set({...}).
    authorizeError: null, // e.g. { error: 'access_denied', error_description: '...' }
    tokenReply: null, // { status, body } replaces the token endpoint's answer
    rejectRefresh: false,
    expiresIn: 3600,
    claims: { email: 'ann@example.com', groups: ['ops', 'dev'] },
  });
  let opts = defaults();
  const codes = new Map(); // code -> { challenge, redirectUri, clientId }
  const refreshTokens = new Set();
  const exchanges = [];
  let counter = 0;

  const issuer = () => `${app.url}/idp`;
  const idToken = () =>
    `${b64url('{"alg":"none"}')}.${b64url(JSON.stringify(opts.claims))}.sig`;
  const json = (res, status, body) => {
    res.writeHead(status, { 'content-type': 'application/json' });
    res.end(typeof body === 'string' ? body : JSON.stringify(body));
  };

  app.route('GET', '/idp/.well-known/openid-configuration', (req, res) =>
    json(res, 200, {
      issuer: issuer(),
      authorization_endpoint: `${issuer()}/authorize`,
      token_endpoint: `${issuer()}/token`,
      jwks_uri: `${issuer()}/jwks`,
    }),
  );

  app.route('GET', '/idp/authorize', (req, res, { query }) => {
    const q = new URLSearchParams(query);
    const redirect = new URL(q.get('redirect_uri'));
    if (opts.authorizeError) {
      for (const [k, v] of Object.entries(opts.authorizeError)) redirect.searchParams.set(k, v);
    } else {
      const code = `code-${++counter}`;
      codes.set(code, {
        challenge: q.get('code_challenge'),
        redirectUri: q.get('redirect_uri'),
        clientId: q.get('client_id'),
      });
      redirect.searchParams.set('code', code);
    }
    redirect.searchParams.set('state', q.get('state') ?? '');
    res.writeHead(302, { location: redirect.toString() });
    res.end();
  });

  app.route('POST', '/idp/token', (req, res, { body }) => {
    const form = new URLSearchParams(body.toString());
    exchanges.push(Object.fromEntries(form));
    if (opts.tokenReply) {
      const { status = 200, body: b } = opts.tokenReply;
      return json(res, status, b);
    }
    const tokens = () => {
      const refresh = `refresh-${++counter}`;
      refreshTokens.add(refresh);
      return {
        access_token: `access-${counter}`,
        refresh_token: refresh,
        id_token: idToken(),
        token_type: 'Bearer',
        expires_in: opts.expiresIn,
      };
    };
    if (form.get('grant_type') === 'authorization_code') {
      const c = codes.get(form.get('code'));
      codes.delete(form.get('code'));
      const verifier = form.get('code_verifier') ?? '';
      const challenge = b64url(crypto.createHash('sha256').update(verifier).digest());
      if (!c || c.challenge !== challenge || c.redirectUri !== form.get('redirect_uri') || c.clientId !== form.get('client_id')) {
        return json(res, 400, { error: 'invalid_grant', error_description: 'code, verifier or redirect mismatch' });
      }
      return json(res, 200, tokens());
    }
    if (form.get('grant_type') === 'refresh_token') {
      const rt = form.get('refresh_token');
      if (opts.rejectRefresh || !refreshTokens.has(rt)) {
        return json(res, 400, { error: 'invalid_grant', error_description: 'refresh token is not valid' });
      }
      refreshTokens.delete(rt); // single use
      return json(res, 200, tokens());
    }
    return json(res, 400, { error: 'unsupported_grant_type' });
  });

  // Over HTTP for tests in other processes: make a refresh token valid, or
  // change the provider's behaviour ({rejectRefresh, expiresIn, ...}).
  app.route('POST', '/__idp/grant', (req, res, { body }) => {
    refreshTokens.add(JSON.parse(body.toString() || '{}').refreshToken);
    json(res, 200, { ok: true });
  });
  app.route('POST', '/__idp/config', (req, res, { body }) => {
    Object.assign(opts, JSON.parse(body.toString() || '{}'));
    json(res, 200, { ok: true });
  });

  app.onReset(() => {
    opts = defaults();
    codes.clear();
    refreshTokens.clear();
    exchanges.length = 0;
  });

  return {
    issuer,
    set: (o) => Object.assign(opts, o),
    exchanges: () => exchanges,
    /// Makes a refresh token the provider will accept.
    grantRefresh(token) {
      refreshTokens.add(token);
    },
    /// The protected-resource metadata a deployment would advertise.
    metadata: (extra = {}) => ({
      resource: app.url,
      authorization_servers: [issuer()],
      client_id: opts.clientId,
      ...extra,
    }),
  };
}
