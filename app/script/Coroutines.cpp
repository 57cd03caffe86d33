// coroutine.resume and coroutine.wrap as the library has them, but each resume
// first gives the coroutine the editor's switch of the line hook: a coroutine
// has a hook of its own, copied from its maker, which its count event reaches
// only every kHookCount of its own instructions.
#include "app/script/LuaCallBacks.h"
#include "app/script/LuaScript.h"

#include <lua.hpp>

namespace {

// Resumes co with the narg values on top of L. Leaves the results on L and gives
// their count, or leaves the error object and gives -1.
int ResumeSwitched(lua_State* L, lua_State* co, int narg)
{
    if (!lua_checkstack(co, narg)) {
        lua_pushliteral(L, "too many arguments to resume");
        return -1;
    }
    if (lua_status(co) == LUA_OK && lua_gettop(co) == 0) {
        lua_pushliteral(L, "cannot resume dead coroutine");
        return -1;
    }
    if (CLuaScript* script = CLuaCallBacks::GetHost(L))
        script->ApplyHookWish(co);
    lua_xmove(L, co, narg);
    const int status = lua_resume(co, L, narg);
    if (status != LUA_OK && status != LUA_YIELD) {
        lua_xmove(co, L, 1);
        return -1;
    }
    const int results = lua_gettop(co);
    if (!lua_checkstack(L, results + 1)) {
        lua_pop(co, results);
        lua_pushliteral(L, "too many results to resume");
        return -1;
    }
    lua_xmove(co, L, results);
    return results;
}

// coroutine.resume: true and the results, or false and the error object.
int Resume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "thread expected");
    const int r = ResumeSwitched(L, co, lua_gettop(L) - 1);
    const int values = r < 0 ? 1 : r;
    lua_pushboolean(L, r >= 0);
    lua_insert(L, -(values + 1));
    return values + 1;
}

// The function coroutine.wrap gives (its coroutine is its upvalue): the results,
// or the error raised again, a text error with the caller's position in front.
int Wrapped(lua_State* L)
{
    const int r = ResumeSwitched(L, lua_tothread(L, lua_upvalueindex(1)), lua_gettop(L));
    if (r >= 0)
        return r;
    if (lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int Wrap(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, Wrapped, 1);
    return 1;
}

} // namespace

void CLuaCallBacks::PublishCoroutines(lua_State* L)
{
    lua_getglobal(L, LUA_COLIBNAME);
    if (lua_type(L, -1) == LUA_TTABLE) {
        lua_pushcfunction(L, Resume);
        lua_setfield(L, -2, "resume");
        lua_pushcfunction(L, Wrap);
        lua_setfield(L, -2, "wrap");
    }
    lua_pop(L, 1);
}
